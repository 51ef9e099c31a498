/*
 * Builds the exit popup and registers its builder under ExitPopupPath, the path from which the top
 * bar instantiates it. MakeFrame makes the canvas, the dimmed panel and the translated title;
 * BuildExitPopup adds the question and two answers, then wires the buttons to a PayExit component
 * on the popup's root.
 */
#include "content/menus/MenuPopups.h"

#include "content/menus/MenuLook.h"
#include "content/menus/TopBar.h"
#include "content/popups/EconomyPopups.h"
#include "content/ui/Look.h"
#include "content/ui/Wiring.h"
#include "game/screens/PayExit.h"

#include <string>

namespace content::menus {

using namespace engine;
using namespace content::ui;

namespace {

// Over the screens, their top bar and the other popups.
constexpr int ExitSortOrder = 110;
constexpr int PopupSortOrder = 100;

struct Frame {
    GameObject* Root;
    GameObject* Panel;
};

Frame MakeFrame(Engine& e, GameObject* parent, const std::string& name, const std::string& title,
                const char* titleWord, Vec2 size, int sortOrder) {
    GameObject* root = MakeCanvas(e, name, sortOrder);
    if (parent) root->SetParent(parent, false);
    GameObject* panel = MakePopupPanel(e, root, "Dim", title, size);
    // MakePopupPanel makes the child found by this path, so the names here must follow any
    // renaming there.
    Say(panel->Find("TitleBand/Title")->GetComponent<Text>(), titleWord);
    return {root, panel};
}

Button* CloseOf(const Frame& f) {
    return f.Panel->Find("CloseBtn")->GetComponent<Button>();
}

GameObject* BuildExitPopup(Engine& e, GameObject* parent) {
    const Vec2 size{600, 330};
    Frame f = MakeFrame(e, parent, "ExitPopup", "Exit", "ExitTitle", size, ExitSortOrder);
    Say(MakeLabel(e, f.Panel, "Question", "Are you sure you want to leave?", Center, {0, 28},
                  {size.x - 80, 90}, TextSize::Body, Palette::Bone),
        "ExitQuestion");
    // The two buttons are placed 260 apart and are 220 wide, which leaves 40 units between them; a
    // longer word has to fit within that.
    const Vec2 button{220, 68};
    Button* yes = Say(MakeButton(e, f.Panel, "YesBtn", "Yes", Bottom, {-130, 36}, button, ButtonStyle::Danger,
                                 TextSize::Heading),
                      "Yes");
    Button* no = Say(MakeButton(e, f.Panel, "NoBtn", "No", Bottom, {130, 36}, button, ButtonStyle::Primary,
                                TextSize::Heading),
                     "No");
    auto* pay = f.Root->AddComponent<game::PayExit>();
    pay->Exitfalse = f.Root;
    content::ui::Wire(yes->OnClick, pay, &game::PayExit::YesClick);
    content::ui::Wire(no->OnClick, pay, &game::PayExit::NoClick);
    // The corner cross counts as "No", so closing the popup never takes the path of YesClick.
    content::ui::Wire(CloseOf(f)->OnClick, pay, &game::PayExit::NoClick);
    return f.Root;
}

} // namespace

void RegisterMenuTemplates(Engine& engine) {
    engine.RegisterTemplate(ExitPopupPath, BuildExitPopup);
}

} // namespace content::menus
