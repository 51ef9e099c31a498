#include "content/popups/SettingsPopup.h"

#include "content/audio/Sounds.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "engine/audio/Audio.h"
#include "game/armory/WeaponsManager.h"
#include "game/localisation/LanguageDropdown.h"
#include "game/localisation/LanguageItem.h"
#include "game/settings/SettingsManager.h"
#include "game/settings/SettingsPopupController.h"
#include "game/settings/SoundManager.h"

#include <memory>
#include <string>

namespace content {

using namespace engine;
using namespace content::ui;
using game::SettingsPopupController;

namespace {

// Above the screens' canvases and their top bar.
constexpr int PopupSortOrder = 100;
constexpr Vec2 PanelSize{640, 520};
constexpr float SliderHeight = 36;
constexpr float ControlX = 95, ControlWidth = 330;

AudioSource* AddSource(Engine& e, GameObject* parent, std::string name, std::shared_ptr<AudioClip> clip,
                       bool loop, bool playOnStart) {
    auto* source = e.CreateObject(std::move(name), parent)->AddComponent<AudioSource>();
    source->Clip = std::move(clip);
    source->Loop = loop;
    source->PlayOnStart = playOnStart;
    return source;
}

// The label shows the active language's word `id`; the text given is the English word, shown only while
// there is no language manager.
Text* Say(Text* label, const char* id) {
    label->Object()->AddComponent<game::LanguageItem>()->Id = id;
    return label;
}

// A row's caption on the left of its control.
void AddRowLabel(Engine& e, GameObject* panel, const std::string& name, std::string label, const char* word,
                 float y) {
    Say(MakeLabel(e, panel, name + "Label", std::move(label), Center, {-175, y}, {190, 48}, TextSize::Body,
                  Palette::Bone, TextAnchor::MiddleLeft, true),
        word);
}

// One row: its name on the left, the slider on the right. Returns the slider, whose object is the row's.
Slider* AddSliderRow(Engine& e, GameObject* panel, std::string name, std::string label, const char* word,
                     float y) {
    AddRowLabel(e, panel, name, std::move(label), word, y);
    Slider* slider =
        MakeSlider(e, panel, std::move(name), Center, {ControlX, y}, {ControlWidth, SliderHeight});
    // The handle spans the height of its slide area, so a round knob needs no extra height of its own.
    if (RectTransform* handle = slider->HandleRect.Get()) handle->SizeDelta = {SliderHeight, 0};
    return slider;
}

// The language row: a raised field showing the active language's name with an arrow, which opens the
// list of languages under it (rows in the panels' slate, the chosen one in teal). The options are the
// LanguageDropdown's alone, so that positions in the list are positions in the language catalogue.
Dropdown* AddLanguageRow(Engine& e, GameObject* panel, float y) {
    AddRowLabel(e, panel, "Language", "Language", "Language", y);
    GameObject* field = MakeRect(e, panel, "LanguageDropdown", Center, {ControlX, y}, {ControlWidth, 52});
    Image* face = AddImage(field, Palette::Slate, ImageShape::RoundedRectangle, 14);
    auto* dropdown = field->AddComponent<Dropdown>();
    dropdown->TargetGraphic = face;
    dropdown->ItemColor = Palette::Slate;
    dropdown->SelectedItemColor = Palette::Teal;
    GameObject* caption = MakeFill(e, field, "Label", 20, 0, 52, 0);
    dropdown->CaptionText = AddText(caption, "", TextSize::Body, Palette::Bone, TextAnchor::MiddleLeft, true);
    MakeLabel(e, field, "Arrow", "\u25BE", {1, 0.5f}, {-26, 0}, {40, 52}, TextSize::Body, Palette::Teal,
              TextAnchor::MiddleCenter, true);
    field->AddComponent<game::LanguageDropdown>();
    return dropdown;
}

Image* HandleOf(const Slider* slider) {
    GameObject* handle = slider->Object()->Find("Handle Slide Area/Handle");
    return handle ? handle->GetComponent<Image>() : nullptr;
}

GameObject* BuildSettingsPopup(Engine& e, GameObject* parent) {
    GameObject* root =
        parent ? MakeFill(e, parent, "SettingsPopup") : MakeCanvas(e, "SettingsPopup", PopupSortOrder);
    GameObject* panel = MakePopupPanel(e, root, "Popup", "Settings", PanelSize);
    Say(panel->Find("TitleBand/Title")->GetComponent<Text>(), "Settings");

    Slider* music = AddSliderRow(e, panel, "MusicVolume", "Music", "Music", 128);
    Slider* sound = AddSliderRow(e, panel, "SoundVolume", "Effects", "Effects", 50);
    Slider* blood = AddSliderRow(e, panel, "Blood", "Blood", "Blood", -28);
    // The blood slider is a two-way switch; it starts where the setting stands.
    blood->WholeNumbers = true;
    const bool bloodShown = game::SettingsManager::IS_BLOOD_ACTIVE;
    blood->SetValueWithoutNotify(bloodShown ? 1 : 0);
    Say(MakeLabel(e, blood->Object(), "Off", "Off", BottomLeft, {0, -28}, {160, 24}, TextSize::Small,
                  Palette::Fog, TextAnchor::UpperLeft),
        "Off");
    Say(MakeLabel(e, blood->Object(), "On", "On", BottomRight, {0, -28}, {160, 24}, TextSize::Small,
                  Palette::Fog, TextAnchor::UpperRight),
        "On");
    AddLanguageRow(e, panel, -128);
    Say(MakeLabel(e, panel, "Hint", "Changes are saved at once.", Bottom, {0, 24}, {560, 30}, TextSize::Small,
                  Palette::Fog),
        "SettingsHint");

    auto* controller = root->AddComponent<SettingsPopupController>();
    controller->MusicVolumeObject = music->Object();
    controller->SoundVolumeObject = sound->Object();
    controller->BloodObject = blood->Object();
    controller->musichendle = HandleOf(music);
    controller->soundhendle = HandleOf(sound);
    controller->bloodhendle = HandleOf(blood);
    if (Image* handle = controller->bloodhendle.Get())
        handle->Color = bloodShown ? SettingsPopupController::OnColor : SettingsPopupController::OffColor;

    Ref<SettingsPopupController> popup = controller;
    content::ui::Wire(popup.Get(), music->OnValueChanged, [popup](float) {
        if (popup) popup->MusicVolumeChanged();
    });
    content::ui::Wire(popup.Get(), sound->OnValueChanged, [popup](float) {
        if (popup) popup->SoundVolumeChanged();
    });
    content::ui::Wire(popup.Get(), blood->OnValueChanged, [popup](float) {
        if (popup) popup->BloodChanged();
    });
    if (GameObject* close = panel->Find("CloseBtn"))
        content::ui::Wire(popup.Get(), close->GetComponent<Button>()->OnClick, [popup] {
            if (popup) popup->DisposePopup();
        });
    return root;
}

} // namespace

void AddArmoryAndSoundManagers(GameObject* services) {
    Engine& e = services->GetEngine();
    services->AddComponent<game::WeaponsManager>();
    auto* sound = services->AddComponent<game::SoundManager>();
    sound->Theme = AddSource(e, services, "Theme", Sounds::MenuTheme(), true, true);
    sound->City = AddSource(e, services, "City", Sounds::StreetAmbience(), true, false);
    sound->Shoot = AddSource(e, services, "Shoot", Sounds::RifleShot(), false, false);
    services->AddComponent<game::SettingsManager>();
}

void RegisterSettingsTemplates(Engine& e) {
    e.RegisterTemplate(SettingsPopupPath, BuildSettingsPopup);
}

} // namespace content
