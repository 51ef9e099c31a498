#include "tests/engine/ui/UiTestSupport.h"

#include <vector>

namespace engine::testing_ui {
namespace {

class PointerRoutingTest : public UiTest {
protected:
    // Counts clicks of a button.
    int* Clicks(Button* button) {
        // Each count has its own heap allocation because the handler keeps a raw pointer to it,
        // which must stay valid when the vector grows.
        counts_.push_back(std::make_unique<int>(0));
        int* count = counts_.back().get();
        button->OnClick.Subscribe([count] { ++*count; });
        return count;
    }
    // Owns the counts for the whole test. Removing an entry early would leave a subscribed handler
    // with a dangling pointer.
    std::vector<std::unique_ptr<int>> counts_;
};

TEST_F(PointerRoutingTest, AClickNeedsPressAndReleaseOverTheSameInteractableButton) {
    GameObject* canvas = MakeCanvas();
    Button* button = MakeButton(canvas, "play", {0, 0});
    Button* other = MakeButton(canvas, "other", {0, 200});
    int* clicks = Clicks(button);
    int* otherClicks = Clicks(other);
    Step();
    // Taken once after the first layout; the buttons stay where they are for the rest of the test.
    const Vec2 on = PointOf(button->Object()), off = PointOf(other->Object()), outside{20, 20};

    Tap(on);
    EXPECT_EQ(*clicks, 1);

    // Pressed while the finger is down over it, not once it slides off; released elsewhere: no click.
    Down(on);
    Step();
    EXPECT_TRUE(button->IsPressed());
    Move(outside);
    Step();
    EXPECT_FALSE(button->IsPressed());
    Up(outside);
    Step();
    // Pressed elsewhere, released over it: no click either.
    Down(off);
    Step();
    Move(on);
    Up(on);
    Step();
    // One more frame, so that a click raised late would still show in the counts.
    Step();
    EXPECT_EQ(*clicks, 1);
    EXPECT_EQ(*otherClicks, 0);

    button->Interactable = false;
    Tap(on);
    EXPECT_EQ(*clicks, 1);
    // Made not interactable while held: the release does nothing.
    button->Interactable = true;
    Down(on);
    Step();
    button->Interactable = false;
    // Interactable counts at the release as well as at the press, so a button held before the
    // change still gives no click.
    Up(on);
    Step();
    Step();
    EXPECT_EQ(*clicks, 1);
    EXPECT_FALSE(button->IsPressed());
}

// Two fingers on one button, or on two buttons of one screen, in the same frame: each button clicks once in
// that frame (a control that pays must not pay twice for one tap of two fingers); in the next frame it
// clicks again.
TEST_F(PointerRoutingTest, AButtonClicksAtMostOncePerFrameHoweverManyFingersReleaseOverIt) {
    GameObject* canvas = MakeCanvas();
    Button* button = MakeButton(canvas, "buy", {0, 0});
    Button* other = MakeButton(canvas, "other", {0, 200});
    int* clicks = Clicks(button);
    int* otherClicks = Clicks(other);
    Step();
    const Vec2 on = PointOf(button->Object()), off = PointOf(other->Object());

    struct Case {
        const char* Name;
        int Fingers;       // on the button
        bool OtherToo;     // a further finger on the other button
        int ReleaseFrames; // 1: every finger released in one frame; 2: the last one a frame later
        int Clicks;
    };
    const Case cases[] = {{"two fingers, one frame", 2, false, 1, 1},
                          {"three fingers, one frame", 3, false, 1, 1},
                          {"two fingers and the other button", 2, true, 1, 1},
                          {"two fingers, released a frame apart", 2, false, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        *clicks = *otherClicks = 0;
        for (int f = 0; f < c.Fingers; ++f)
            Down(on, f);
        if (c.OtherToo) Down(off, 9);
        Step();
        for (int f = 0; f < c.Fingers - (c.ReleaseFrames - 1); ++f)
            Up(on, f);
        if (c.OtherToo) Up(off, 9);
        Step();
        if (c.ReleaseFrames == 2) {
            Up(on, c.Fingers - 1);
            Step();
        }
        EXPECT_EQ(*clicks, c.Clicks);
        EXPECT_EQ(*otherClicks, c.OtherToo ? 1 : 0);
    }
    // Pressed by code (the automation's press) as well as by a finger in one frame: once.
    *clicks = 0;
    Down(on);
    Step();
    Up(on);
    Step();
    EXPECT_FALSE(button->Press());
    EXPECT_EQ(*clicks, 1);
    Step();
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(*clicks, 2);
}

TEST_F(PointerRoutingTest, ThePressGoesToTheNearestControlAboveTheTopmostGraphic) {
    GameObject* canvas = MakeCanvas();
    Button* below = MakeButton(canvas, "below", {0, 0});
    Button* above = MakeButton(canvas, "above", {50, 0}); // later in draw order, overlapping
    GameObject* icon = MakeRect(above->Object(), "icon", {0, 0}, {40, 40});
    AddImage(icon); // a graphic of its own inside the button
    int* belowClicks = Clicks(below);
    int* aboveClicks = Clicks(above);
    Step();

    // The icon is the topmost graphic but has no control of its own, so the press climbs to its
    // parent button. This tap and the one on the overlap make the two clicks on the upper button.
    Tap(PointOf(icon));
    Tap({PointOf(below->Object()).x + 20, PointOf(below->Object()).y}); // the overlap
    EXPECT_EQ(*aboveClicks, 2);
    // This is 130 to the left of the upper button's centre, beyond its edge but still on the lower
    // one.
    Tap({PointOf(below->Object()).x - 80, PointOf(below->Object()).y}); // only the lower one there
    EXPECT_EQ(*belowClicks, 1);
}

TEST_F(PointerRoutingTest, AGraphicWithoutAControlSwallowsThePress) {
    GameObject* canvas = MakeCanvas();
    Button* button = MakeButton(canvas, "button", {0, 0});
    int* clicks = Clicks(button);
    GameObject* panel = MakeRect(canvas, "panel", {0, 0}, {400, 400});
    // Half transparent, yet it blocks the press: opacity does not let the pointer through,
    // RaycastTarget does.
    Image* panelImage = AddImage(panel, {0, 0, 0, 0.5f});
    Step();

    Tap(PointOf(button->Object()));
    EXPECT_EQ(*clicks, 0);
    EXPECT_TRUE(ui_->IsPointerOverUi(PointOf(button->Object())));

    // A graphic that does not take the pointer lets the press through.
    panelImage->RaycastTarget = false;
    Tap(PointOf(button->Object()));
    EXPECT_EQ(*clicks, 1);
}

TEST_F(PointerRoutingTest, AMaskedButtonTakesThePressOnlyInsideItsMask) {
    GameObject* canvas = MakeCanvas();
    Button* behind = MakeButton(canvas, "behind", {300, 0}, {400, 200});
    GameObject* window = MakeRect(canvas, "window", {0, 0}, {400, 200});
    window->AddComponent<RectMask>();
    Button* sliding = MakeButton(window, "sliding", {200, 0}, {200, 100}); // half past the window's edge
    int* behindClicks = Clicks(behind);
    int* slidingClicks = Clicks(sliding);
    Step();
    const Vec2 centre = PointOf(sliding->Object());
    Tap({centre.x - 50, centre.y}); // inside the window
    EXPECT_EQ(*slidingClicks, 1);
    Tap({centre.x + 50, centre.y}); // drawn nowhere there: the button behind gets it
    EXPECT_EQ(*slidingClicks, 1);
    EXPECT_EQ(*behindClicks, 1);
}

TEST_F(PointerRoutingTest, AHigherSortOrderCanvasGetsThePressFirst) {
    GameObject* top = MakeCanvas(5, "top"); // made first, still on top
    GameObject* bottom = MakeCanvas(0, "bottom");
    Button* upper = MakeButton(top, "upper", {0, 0});
    Button* lower = MakeButton(bottom, "lower", {0, 0});
    int* upperClicks = Clicks(upper);
    int* lowerClicks = Clicks(lower);
    Step();
    Tap({640, 360});
    EXPECT_EQ(*upperClicks, 1);
    EXPECT_EQ(*lowerClicks, 0);

    // Now below the other canvas's 0, so the order flips although neither canvas was made again.
    top->GetComponent<Canvas>()->SortOrder = -1;
    Tap({640, 360});
    EXPECT_EQ(*lowerClicks, 1);
}

TEST_F(PointerRoutingTest, ASliderFollowsTheFingerFromPressToRelease) {
    GameObject* o = MakeRect(MakeCanvas(), "slider", {0, 0}, {400, 40});
    AddImage(o);
    auto* slider = o->AddComponent<Slider>();
    slider->MaxValue = 100;
    std::vector<float> seen;
    slider->OnValueChanged.Subscribe([&](float v) { seen.push_back(v); });
    Step();

    // The value follows x alone: 0.25 of the range 0 to 100 is 25, and the height of the finger
    // plays no part.
    Down(PointOf(o, {0.25f, 0.5f}));
    Step();
    Move(PointOf(o, {0.75f, 0.9f}));
    Step();
    Move(PointOf(o, {1.5f, 3.0f})); // off the slider and beyond its end: held at the maximum
    Step();
    // The release position counts too, which is why the last value seen is 50 and not the 100 from
    // the move before.
    Up(PointOf(o, {0.5f, 0.5f}));
    Step();
    Move(PointOf(o, {0.1f, 0.5f})); // no finger down any more
    Step();
    EXPECT_EQ(seen, (std::vector<float>{25, 75, 100, 50}));
    EXPECT_FALSE(slider->IsPressed());
}

// An overlay that takes the input (a full-screen ad) gets its own taps; the game's slider held when it
// came lets go of the finger, and typing waits for the game, so nothing under the overlay moves.
TEST_F(PointerRoutingTest, UnderAnOverlayThatTookTheInputTheGamesControlsLetGoAndOnlyTheOverlaysWork) {
    GameObject* o = MakeRect(MakeCanvas(0, "game"), "slider", {0, 0}, {400, 40});
    AddImage(o);
    auto* slider = o->AddComponent<Slider>();
    slider->MaxValue = 100;
    std::vector<float> seen;
    slider->OnValueChanged.Subscribe([&](float v) { seen.push_back(v); });
    GameObject* canvas = MakeCanvas(0, "form");
    InputField* field = nullptr;
    {
        GameObject* f = MakeRect(canvas, "name", {0, 200}, {300, 50});
        AddImage(f);
        field = f->AddComponent<InputField>();
        field->TextComponent = AddLabel(f, "");
    }
    Step();
    Tap(PointOf(field->Object()));
    ASSERT_TRUE(field->IsFocused());
    Down(PointOf(o, {0.25f, 0.5f}));
    Step();
    ASSERT_EQ(seen, (std::vector<float>{25}));

    // The ad comes: a canvas over everything with its close button.
    engine_.Input().TakeForOverlay();
    GameObject* overlay = MakeCanvas(1000, "ad");
    AddImage(MakeRect(overlay, "backdrop", {0, 0}, {1280, 720}));
    Button* close = MakeButton(overlay, "close", {0, -250});
    int* closeClicks = Clicks(close);
    Step();
    Move(PointOf(o, {0.75f, 0.5f}));
    Type("abc");
    Step();
    Up(PointOf(o, {0.75f, 0.5f}));
    Step();
    Tap(PointOf(close->Object()));
    EXPECT_EQ(*closeClicks, 1) << "the overlay's own button works";
    engine_.Destroy(overlay);
    engine_.Input().GiveBack();
    Step();
    EXPECT_EQ(seen, (std::vector<float>{25})) << "the slider did not follow the finger under the ad";
    EXPECT_FALSE(slider->IsPressed());
    EXPECT_EQ(field->GetText(), "") << "nothing typed under the ad";

    // Back with the game (the press on the ad ended the edit, as any press elsewhere does).
    Tap(PointOf(field->Object()));
    Type("x");
    Step();
    EXPECT_EQ(field->GetText(), "x");
}

TEST_F(PointerRoutingTest, ASliderWithAHandleMapsTheFingerOntoTheAreaTheHandleSlidesIn) {
    GameObject* o = MakeRect(MakeCanvas(), "slider", {0, 0}, {400, 40});
    AddImage(o);
    auto* slider = o->AddComponent<Slider>();
    GameObject* area = MakeRect(o, "Handle Slide Area", {0, 0}, {0, 0});
    // Insets of 20 leave 360 of the slider's 400 units. That is half the handle's width on each
    // side, so the handle stays within the slider at both ends.
    area->GetComponent<RectTransform>()->Stretch(20, 0, 20, 0);
    GameObject* handle = MakeRect(area, "Handle", {0, 0}, {40, 0});
    slider->HandleRect = handle->GetComponent<RectTransform>();
    Step();
    Down(PointOf(o, {0.05f, 0.5f})); // inside the slider's end, left of where the handle can go
    Step();
    EXPECT_EQ(slider->Value(), 0);
    // Three quarters of the 360 wide area is 270, and that gives 0.75. Measured over the whole
    // slider the same point would be 290 / 400 = 0.725.
    Move(PointOf(area, {0.75f, 0.5f}));
    Step();
    EXPECT_FLOAT_EQ(slider->Value(), 0.75f);
    EXPECT_FLOAT_EQ(PointOf(handle).x, PointOf(area, {0.75f, 0.5f}).x);
}

TEST_F(PointerRoutingTest, ADropdownOpensOnATapAndAnOptionChoosesTheValue) {
    GameObject* canvas = MakeCanvas();
    GameObject* o = MakeRect(canvas, "Language", {0, 200}, {240, 50});
    AddImage(o);
    auto* dropdown = o->AddComponent<Dropdown>();
    dropdown->CaptionText = AddLabel(o, "");
    dropdown->Options = {"English", "Deutsch", "Français"};
    std::vector<int> seen;
    dropdown->OnValueChanged.Subscribe([&](int v) { seen.push_back(v); });
    // Where the list opens, drawn after the dropdown.
    Button* under = MakeButton(canvas, "under", {0, -100}, {600, 400});
    int* underClicks = Clicks(under);
    Step();

    Tap(PointOf(o));
    ASSERT_TRUE(dropdown->IsOpen());
    GameObject* item = engine_.FindByPath("Language List/Panel/Item 2");
    ASSERT_NE(item, nullptr);
    // The list hangs under the dropdown, one row per option.
    EXPECT_FLOAT_EQ(PointOf(item).x, PointOf(o).x);
    // Item 2 is the third row. Rows are as high as the dropdown, 50, so its centre is three rows
    // below the dropdown's centre.
    EXPECT_FLOAT_EQ(PointOf(item).y, PointOf(o).y - 3 * 50);
    Tap(PointOf(item));
    EXPECT_EQ(seen, (std::vector<int>{2}));
    EXPECT_EQ(dropdown->CaptionText->GetText(), "Français");
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(engine_.FindByPath("Language List"), nullptr);
    EXPECT_EQ(*underClicks, 0);

    // A press anywhere else closes the list and goes no further.
    Tap(PointOf(o));
    ASSERT_TRUE(dropdown->IsOpen());
    Tap({640, 100});
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(*underClicks, 0);
    EXPECT_EQ(seen.size(), 1u);
    // The same point reaches the button now that no list is open to take the press.
    Tap({640, 100});
    EXPECT_EQ(*underClicks, 1);

    // A list whose dropdown is hidden goes away with it.
    Tap(PointOf(o));
    ASSERT_TRUE(dropdown->IsOpen());
    o->SetActive(false);
    // The list need not vanish in the frame that hides the dropdown; it has to be gone after two.
    Step();
    Step();
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(engine_.FindByPath("Language List"), nullptr);
}

class InputFieldRoutingTest : public UiTest {
protected:
    InputField* MakeField(GameObject* canvas, std::string name, Vec2 position) {
        GameObject* o = MakeRect(canvas, std::move(name), position, {300, 60});
        AddImage(o);
        auto* field = o->AddComponent<InputField>();
        field->TextComponent = AddLabel(o, "");
        // Name and text go into one list, so a test can check which field ended, with what text
        // and in which order.
        field->OnEndEdit.Subscribe(
            [this, field](const std::string& text) { ended_.push_back(field->Object()->Name + ":" + text); });
        return field;
    }
    std::vector<std::string> ended_;
};

TEST_F(InputFieldRoutingTest, TypingGoesToTheFocusedFieldFiltered) {
    GameObject* canvas = MakeCanvas();
    InputField* amount = MakeField(canvas, "amount", {0, 0});
    amount->ContentType = InputContentType::IntegerNumber;
    Step();
    Type("12");
    Step();
    EXPECT_EQ(amount->GetText(), ""); // not focused yet

    Tap(PointOf(amount->Object()));
    ASSERT_TRUE(amount->IsFocused());
    // The letter is dropped, and so is the minus, because it is not at the start. The earlier 12
    // was not kept for later either, or the text would be longer than 123.
    Type("12a-3");
    Step();
    EXPECT_EQ(amount->GetText(), "123");
    EXPECT_EQ(amount->TextComponent->GetText(), "123");
    amount->SetText("");
    Type("-5");
    Step();
    EXPECT_EQ(amount->GetText(), "-5");
    PressKey(Key::Return);
    Step();
    EXPECT_FALSE(amount->IsFocused());
    EXPECT_EQ(ended_, (std::vector<std::string>{"amount:-5"}));
}

TEST_F(InputFieldRoutingTest, BackspaceRemovesTheLastCharacterEvenWhenItIsSeveralBytes) {
    InputField* name = MakeField(MakeCanvas(), "name", {0, 0});
    name->SetText("Jo\xc3\xab\xf0\x9f\x99\x82"); // Joë🙂
    Step();
    Tap(PointOf(name->Object()));
    // The text after each press: the emoji goes as four bytes, the ë as two, then one byte each.
    // The fifth press finds the field empty and changes nothing.
    for (const char* expected : {"Jo\xc3\xab", "Jo", "J", "", ""}) {
        PressKey(Key::Backspace);
        Step();
        EXPECT_EQ(name->GetText(), expected);
    }
}

TEST_F(InputFieldRoutingTest, APressElsewhereOrOnAnotherFieldEndsTheEdit) {
    GameObject* canvas = MakeCanvas();
    InputField* first = MakeField(canvas, "first", {0, 100});
    InputField* second = MakeField(canvas, "second", {0, -100});
    Step();
    Tap(PointOf(first->Object()));
    Type("a");
    Step();
    // A single press both ends the first edit and focuses the second field, so the b typed next
    // cannot land in the first.
    Tap(PointOf(second->Object()));
    EXPECT_FALSE(first->IsFocused());
    EXPECT_TRUE(second->IsFocused());
    Type("b");
    Step();
    Tap({10, 10}); // nothing there
    EXPECT_FALSE(second->IsFocused());
    EXPECT_EQ(ended_, (std::vector<std::string>{"first:a", "second:b"}));
    EXPECT_EQ(ui_->FocusedField(), nullptr);
}

} // namespace
} // namespace engine::testing_ui
