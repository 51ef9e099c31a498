/*
 * Feeds short text scripts to app::Driver and checks the exit code, the printed text, the error
 * line and the state the game is left in. A fixture starts a headless App with small hand-built
 * scenes, and its Run helper makes a fresh Driver for each script while the game carries on
 * between scripts. Probe components in those scenes count touches, keys, clicks and steps, so a
 * test can see that a command reached the engine's input and scene loading. The aim tests load a
 * scene with a rifle rig and compare the barrel's ray with the target by their own geometry. The
 * last tests need no fixture: they check the command line parser, the exit code of the real binary
 * and how preferences are printed.
 */
#include "app/Driver.h"

#include "app/App.h"
#include "content/bodies/Body.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/MemoryKeyValueStore.h"
#include "engine/core/Resources.h"
#include "engine/geometry/Mesh.h"
#include "engine/input/Input.h"
#include "engine/ui/Widgets.h"
#include "game/campaign/LevelsManager.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/PlayerLook.h"
#include "game/localisation/LanguageManager.h"
#include "tests/game/campaign/CampaignTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <sys/wait.h>

using namespace engine;

namespace {

// Counts clicks and taps, and goes to scene 1 when its button is pressed.
class MenuProbe : public Behaviour {
public:
    // Raised by the play button's click handler in DriverTest::SetUp, not by this class.
    int Clicks = 0;
    int TapsEnded = 0;
    Vec2 LastTouch{-1, -1};
    float DraggedX = 0;
    int BackReleases = 0;
    void OnUpdate() override {
        auto& in = engine::Input();
        for (auto& t : in.Touches()) {
            LastTouch = t.Position;
            // The per-frame movements add up to end minus start, so the total does not depend on
            // how many frames a drag is spread over.
            DraggedX += t.DeltaPosition.x;
            // Counts frames in which a touch reports Ended, so a tap that stayed down or ended
            // twice would show as a wrong count.
            if (t.Phase == TouchPhase::Ended) ++TapsEnded;
        }
        if (in.GetKeyUp(Key::Back)) ++BackReleases;
    }
};

// Counts its steps: the scene it is in has run its first step once Updates is 1.
class StepProbe : public Behaviour {
public:
    bool Started = false;
    int Updates = 0;
    void OnStart() override { Started = true; }
    void OnUpdate() override { ++Updates; }
};

// The rifle rig of the play scene as the driver's aim sees it: "Player" with its PlayerLook at the
// shooting position, looking 8 degrees down; under it "Sway" turned by a known sway angle (set by hand:
// nothing sways here), and under that "WeaponBarrel", off the rig's origin. "PlayerPos" holds the
// limits: 45 left and right, 12 up, 40 down.
constexpr float SwayPitch = 0.7f, SwayYaw = -0.4f;
// Positions are chosen for the angles they give from the rig at (0, 16.6, -13). A lamp 8 to the
// side and 103 ahead lies atan(8/103), about 4.4 degrees, off centre. Kiosk and Crane lie outside
// the limits on purpose, one in yaw and one in pitch, and the tests rely on these numbers.
void BuildRange(Engine& en) {
    GameObject* pos = en.CreateObject("PlayerPos");
    pos->Tag = "PlayerPos";
    pos->SetPosition({0, 16.6f, -13});
    auto* limit = pos->AddComponent<game::PlayerLookLimit>();
    limit->left = 45;
    limit->right = 45;
    limit->up = 12;
    limit->down = 40;
    GameObject* rig = en.CreateObject("Player");
    rig->Tag = "Player";
    rig->SetPosition({0, 16.6f, -13});
    rig->SetEulerAngles({8, 0, 0});
    auto* look = rig->AddComponent<game::PlayerLook>();
    // What its start step reads: the rig's own angles and the level's limits.
    look->OffsetX = 8;
    // Together with OffsetX this repeats the Euler angles given to the rig above. The wanted
    // rotation is offset plus target angle, so the two must agree for the rig to start at rest.
    look->OffsetY = 0;
    look->PlayerLimit = limit;
    GameObject* sway = en.CreateObject("Sway", rig);
    sway->SetLocalEulerAngles({SwayPitch, SwayYaw, 0});
    GameObject* barrel = en.CreateObject("WeaponBarrel", sway);
    barrel->Tag = game::WeaponBarrelTag;
    // The barrel sits beside, below and ahead of the rig's origin, so an aim worked out from the
    // rig's position alone would miss by roughly this offset.
    barrel->SetLocalPosition({0.12f, -0.08f, 0.35f});

    // The only body here with the Target tag; the tag tests add more. Sentry below stays untagged,
    // so it must not be counted as a target.
    GameObject* body = content::bodies::MakeBody(en, {});
    body->Name = "Mark";
    body->Tag = "Target";
    body->SetPosition({6, 0.15f, 60});
    body->SetEulerAngles({0, 150, 0});
    // On a ledge across the street, the head level with the rifle: the shot meets the face head-on.
    GameObject* sentry = content::bodies::MakeBody(en, {});
    sentry->Name = "Sentry";
    sentry->SetPosition({2, 14.85f, 40});
    sentry->SetEulerAngles({0, 180, 0});
    en.CreateObject("Post")->SetPosition({-3, 1, 40});
    en.CreateObject("Lamp", en.CreateObject("Left"))->SetPosition({-8, 5, 90});
    en.CreateObject("Lamp", en.CreateObject("Right"))->SetPosition({8, 5, 90});
    en.CreateObject("Kiosk")->SetPosition({60, 0.15f, 30}); // 54 degrees to the right
    en.CreateObject("Crane")->SetPosition({0, 60, 100});    // 21 degrees up
    // An object that exists but is inactive, so that aiming at it gives a different error from
    // aiming at a path that leads nowhere.
    en.CreateObject("Hidden")->SetActive(false);
    en.CreateObject("Probe")->AddComponent<StepProbe>();
}

// Owns the App and the streams the Driver writes to. The raw probe pointers belong to objects of
// the loaded scene: the scene builders set them again on each build, and they must not be read
// once that scene is gone.
class DriverTest : public ::testing::Test {
protected:
    // Table-driven tests call this again inside their loops to get a new App, with the menu loaded
    // and the frame count at zero, for each case. It leaves out and err as they are; Run clears
    // those.
    void SetUp() override {
        // Application holds static state, such as a requested quit, that outlives an App. It is
        // reset here and again in TearDown so that one test cannot end the next one's script.
        Application::Reset();
        app::Options o;
        // Without a renderer the screenshot command has to fail, which one of the error cases
        // expects.
        o.Headless = true;
        o.InMemoryPrefs = true;
        o.Width = 800;
        // The tap test depends on this height: script pixels count from the top and input
        // positions from the bottom, so y becomes 600 minus y.
        o.Height = 600;
        game = std::make_unique<app::App>(o);
        game->Start();
        Engine& e = game->GetEngine();
        // Scene 0 is the menu most commands act on. Scenes 1 to 4 are reached by number or name
        // through "load", and each holds just what one group of commands needs.
        e.SetBuildList(
            {{0, "Menu",
              [this](Engine& en) {
                  GameObject* canvas = en.CreateObject("Canvas");
                  GameObject* menu = en.CreateObject("Menu", canvas);
                  probe = menu->AddComponent<MenuProbe>();
                  GameObject* play = en.CreateObject("PlayBtn", menu);
                  auto* b = play->AddComponent<Button>();
                  // The click is counted before the load is requested. A press that worked can
                  // therefore be seen either in Clicks or in the change to scene 1; after the
                  // change only the second is left, as the probe goes with the menu.
                  b->OnClick.Subscribe([this, &en] {
                      ++probe->Clicks;
                      en.LoadScene(1);
                  });
                  // Active but not interactable, whereas HiddenBtn below is inactive; the driver
                  // must refuse each with its own reason.
                  GameObject* locked = en.CreateObject("LockedBtn", menu);
                  locked->AddComponent<Button>()->Interactable = false;
                  GameObject* hidden = en.CreateObject("HiddenBtn", menu);
                  hidden->AddComponent<Button>();
                  hidden->SetActive(false);
                  // The quotes inside the title make the scripts use escaped quotes in an argument
                  // and show that output prints the text unescaped.
                  en.CreateObject("Title", canvas)->AddComponent<Text>()->SetText("Long \"shot\"");
                  en.CreateObject("Label", menu)->AddComponent<Text>()->SetText("menu");
                  en.CreateObject("Label", hidden)->AddComponent<Text>()->SetText("hidden");
                  GameObject* footer = en.CreateObject("Footer", canvas);
                  en.CreateObject("Label", footer)->AddComponent<Text>()->SetText("v1");
              }},
             {1, "Game",
              [this](Engine& en) {
                  // Counts builds, not steps, so a test can tell a scene built anew from one that
                  // was kept.
                  ++gameBuilds;
                  gameProbe = en.CreateObject("World")->AddComponent<StepProbe>();
              }},
             {2, "Range", BuildRange},
             {3, "Campaign",
              [](Engine& en) { en.CreateObject("Services")->AddComponent<game::LevelsManager>(); }},
             {4, "Languages",
              [](Engine& en) { en.CreateObject("Services")->AddComponent<game::LanguageManager>(); }}});
        // Builds the menu at once without stepping a frame, so scripts start from frame 0 and the
        // frame checks can use absolute numbers.
        e.LoadSceneNow(0);
    }
    // The App goes first, while the state its objects may use is still there. Clearing the
    // resource overrides keeps a test's own level catalogue from reaching the next test.
    void TearDown() override {
        game.reset();
        Application::Reset();
        Resources::ClearOverrides();
    }
    // Returns 0 when the script ran through or the game quit, and 1 when a command failed. Both
    // streams are emptied first, so a check sees the output of this script alone, and line numbers
    // in errors start again at 1. The game itself is not reset.
    int Run(const std::string& script) {
        out.str("");
        err.str("");
        std::istringstream in(script);
        app::Driver d(*game, out, err);
        return d.Run(in);
    }
    std::unique_ptr<app::App> game;
    MenuProbe* probe = nullptr;
    StepProbe* gameProbe = nullptr;
    int gameBuilds = 0;
    std::ostringstream out, err;
};

// Each reading command prints one line, while press and the expect commands print nothing when
// they succeed. That is why fourteen script lines, two of them a comment and a blank, give only
// seven lines of output.
TEST_F(DriverTest, AScriptRunsEndToEndAndPrintsWhatItReads) {
    game->GetEngine().Prefs().SetInt("UserCoin", 1200);
    game->GetEngine().Prefs().SetFloat("MusicVolume", 0.25f);
    game->GetEngine().Prefs().SetString("Name", "Viktor");
    // The scene command right after press already prints "1 Game", so press must let the load it
    // caused take effect before the next line runs. The last two lines show that a scene may be
    // expected by name or by number.
    int rc = Run("# a comment line\n"
                 "scene\n"
                 "text Canvas/Title   # trailing comment\n"
                 "expect-text Canvas/Title \"Long \\\"shot\\\"\"\n"
                 "pref UserCoin\n"
                 "pref MusicVolume\n"
                 "pref Name\n"
                 "pref Missing\n"
                 "expect-pref UserCoin \"1200\"\n"
                 "\n"
                 "press Canvas/Menu/PlayBtn\n"
                 "scene\n"
                 "expect-scene Game\n"
                 "expect-scene 1\n");
    // Streaming err puts the driver's own reason into the test report when a script fails where it
    // should not.
    EXPECT_EQ(rc, 0) << err.str();
    EXPECT_EQ(out.str(), "0 Menu\nLong \"shot\"\n1200\n0.25\nViktor\n<none>\n1 Game\n");
}

// Each script is expected to return 1 and to write exactly one error line, made of the line number
// and the reason.
TEST_F(DriverTest, TheFirstFailedCommandStopsTheScriptWithItsLineAndReason) {
    struct Case {
        std::string Script;
        std::string Why;
    };
    // The bad wait of 35791395 seconds is just past the edge: at 60 frames a second it needs
    // 2147483700 frames, and a signed 32-bit int ends at 2147483647. The 5000-letter command shows
    // that a long name is cut to 64 bytes in the error, with its full length given.
    const Case cases[] = {
        {"frames 1\npress Canvas/Menu/Nothing\nscene\n", "line 2: no object at Canvas/Menu/Nothing"},
        {"press Canvas/Menu/HiddenBtn\n", "line 1: Canvas/Menu/HiddenBtn is inactive"},
        {"press Canvas/Menu/LockedBtn\n", "line 1: Canvas/Menu/LockedBtn is not interactable"},
        {"press Canvas/Title\n", "line 1: Canvas/Title is not a button"},
        {"expect-text Canvas/Title \"Short\"\n",
         "line 1: Canvas/Title shows \"Long \"shot\"\", expected \"Short\""},
        {"text Canvas/Menu\n", "line 1: Canvas/Menu has no text"},
        {"expect-pref UserCoin \"5\"\n", "line 1: pref UserCoin is \"<none>\", expected \"5\""},
        {"expect-scene Game\n", "line 1: scene is 0 Menu, expected Game"},
        {"inactive Canvas/Menu\n", "line 1: Canvas/Menu is active"},
        {"active Canvas/Menu/HiddenBtn\n", "line 1: Canvas/Menu/HiddenBtn is inactive"},
        {"screenshot shot.png\n", "line 1: screenshot: no renderer runs (headless)"},
        {"frames many\n", "line 1: frames wants a whole number of frames"},
        // Spans beyond a day would overflow the frame count; pixels far off screen, the float.
        {"frames 2\nwait 35791395\n", "line 2: wait wants seconds from 0 to 86400 (a day)"},
        {"wait 86400.1\n", "line 1: wait wants seconds from 0 to 86400 (a day)"},
        {"wait -0.5\n", "line 1: wait wants seconds from 0 to 86400 (a day)"},
        {"wait nan\n", "line 1: wait wants seconds from 0 to 86400 (a day)"},
        {"drag 0 0 10 10 1e12\n", "line 1: drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)"},
        {"drag 0 0 10 10 -1\n", "line 1: drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)"},
        {"drag 0 1e300 10 10 1\n", "line 1: drag wants X1 Y1 X2 Y2 SECONDS, seconds from 0 to 86400 (a day)"},
        {"tap 1e300 0\n", "line 1: tap wants X Y in pixels"},
        {"tap 1\n", "line 1: tap takes 2 arguments"},
        {"key home\n", "line 1: unknown key home (known: back, space)"},
        {"jump\n", "line 1: unknown command jump"},
        {std::string(5000, 'j') + "\n",
         "line 1: unknown command " + std::string(64, 'j') + "... (5000 bytes)"},
        {"frames 1\n" + std::string(app::Driver::MaxLineBytes + 1, 'x') + "\nscene\n",
         "line 2: longer than 16384 bytes"},
        {"text \"Canvas/Title\n", "line 1: unclosed quote"},
    };
    for (const auto& c : cases) {
        // A case may have stepped frames before it failed, so each one starts with a new game.
        SetUp();
        EXPECT_EQ(Run(c.Script), 1) << c.Script;
        EXPECT_EQ(err.str(), c.Why + "\n") << c.Script;
        // Cases that end with a scene command would print "0 Menu" if the driver went on after the
        // failure.
        EXPECT_EQ(out.str().find("0 Menu"), std::string::npos) << "a later line ran: " << c.Script;
    }
}

// Hands out zeros without a line end, as /dev/zero does, counting what it gave; it ends after 64 MiB,
// should the driver ever lose its bound.
class Zeros : public std::streambuf {
public:
    // Counts bytes handed over in whole blocks, which can be more than the reader has used.
    std::size_t Given = 0;

protected:
    // Called when the reader has used up the current block. The same zeroed block is offered again
    // each time, so the stream goes on without holding more than 4096 bytes.
    int_type underflow() override {
        // 64u << 20 is 67108864 bytes, or 16384 blocks. It only has to be far above the driver's
        // limit, so that a reader without a bound still comes to an end and fails the check.
        if (Given >= (64u << 20)) return traits_type::eof();
        Given += sizeof chunk_;
        setg(chunk_, chunk_, chunk_ + sizeof chunk_);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    char chunk_[4096] = {};
};

// The driver must give up while reading, not after collecting the whole line, since this input
// would never supply a line end.
TEST_F(DriverTest, AScriptWithoutLineEndsFailsAtTheLongestLineHavingReadNoMore) {
    Zeros zeros;
    std::istream in(&zeros);
    app::Driver d(*game, out, err);
    EXPECT_EQ(d.Run(in), 1);
    EXPECT_EQ(err.str(), "line 1: longer than 16384 bytes\n");
    // Input arrives in blocks of 4096. The limit of 16384 bytes fills four, and seeing that the
    // line is longer takes a fifth, 20480 in all. The bound of 24576 leaves one more block of
    // room.
    EXPECT_LE(zeros.Given, app::Driver::MaxLineBytes + 2 * 4096);
    // A line as long as the limit is still a line.
    const std::string longest = "frames 1 #" + std::string(app::Driver::MaxLineBytes - 10, '-');
    // "frames 1 #" is 10 characters long, so 10 + (MaxLineBytes - 10) lands exactly on the limit.
    // The assertion keeps the edge case honest should the prefix be edited.
    ASSERT_EQ(longest.size(), app::Driver::MaxLineBytes);
    EXPECT_EQ(Run(longest + "\nframes 2\n"), 0) << err.str();
    // One frame from the long line and two from the next. The endless script before them was
    // refused on its first line and stepped nothing.
    EXPECT_EQ(game->GetEngine().Time().Frame, 3u);
}

// Gives its first line, then fails as a disk or the memory can.
class FailingAfterALine : public std::streambuf {
public:
    // The fault is passed in as a function that throws, so one buffer serves for different
    // exception types.
    explicit FailingAfterALine(std::function<void()> fail) : fail_(std::move(fail)) {}

protected:
    // The first call supplies the line and the second runs the fault. The fault must throw: if it
    // returned, the same line would be given again.
    int_type underflow() override {
        if (gave_) fail_();
        gave_ = true;
        // The array is 10 bytes, 9 of text and the terminating zero; the minus 1 keeps that zero
        // out of the script.
        setg(line_, line_, line_ + sizeof line_ - 1);
        return traits_type::to_int_type(line_[0]);
    }

private:
    std::function<void()> fail_;
    bool gave_ = false;
    char line_[10] = "frames 1\n";
};

// The standard input functions of an istream catch an exception from the buffer and set badbit,
// which a plain reading loop can take for the end of the input. The driver has to tell the two
// apart, or a script cut short would count as passed.
TEST_F(DriverTest, AScriptThatCannotBeReadFailsInsteadOfEndingWell) {
    const std::function<void()> faults[] = {
        [] { throw std::bad_alloc(); },
        [] { throw std::ios_base::failure("basic_filebuf::underflow error reading the file"); },
    };
    for (const auto& fault : faults) {
        SetUp();
        FailingAfterALine script(fault);
        std::istream in(&script);
        app::Driver d(*game, out, err);
        EXPECT_EQ(d.Run(in), 1);
        EXPECT_EQ(err.str(), "line 2: the script cannot be read\n");
        // Reading and running alternate: the first line has already stepped its frame when reading
        // the second one fails.
        EXPECT_EQ(game->GetEngine().Time().Frame, 1u) << "the first line ran";
        // This loop drives the Driver directly instead of through Run, and SetUp does not empty
        // err, so the message must be cleared before the next fault.
        err.str("");
    }
}

TEST_F(DriverTest, WaitAdvancesGameTimeInFixedSteps) {
    ASSERT_EQ(Run("wait 0.5\n"), 0);
    // Half a second at 60 frames a second is 30 frames, whatever the real time taken.
    EXPECT_EQ(game->GetEngine().Time().Frame, 30u);
    ASSERT_EQ(Run("frames 7\n"), 0);
    // The second script goes on in the same game: 30 frames plus 7.
    EXPECT_EQ(game->GetEngine().Time().Frame, 37u);
}

// The probe reads positions as the game's own scripts would, so this covers the change of the y
// axis as well as the phases of a touch.
TEST_F(DriverTest, TapAndDragReachTheInputAsFingerZeroFromTheBottomLeft) {
    ASSERT_EQ(Run("tap 100 50\n"), 0) << err.str();
    EXPECT_EQ(probe->TapsEnded, 1);
    EXPECT_EQ(probe->LastTouch, Vec2(100, 550)); // 600 high: 50 from the top is 550 from the bottom
    ASSERT_EQ(Run("drag 100 300 400 300 0.5\n"), 0) << err.str();
    // The sum covers both scripts: the tap adds no sideways movement and the drag adds 400 - 100 =
    // 300. The comparison allows for rounding because the drag arrives as many small float steps.
    EXPECT_FLOAT_EQ(probe->DraggedX, 300.0f);
    EXPECT_EQ(probe->LastTouch, Vec2(400, 300));
    // One end for the tap and one for the drag, so a drag is a single touch and not a row of taps.
    EXPECT_EQ(probe->TapsEnded, 2);
}

// The extra frames would count further releases if the key stayed in its released state for longer
// than one frame.
TEST_F(DriverTest, KeyBackIsReleasedOnce) {
    ASSERT_EQ(Run("key back\nframes 3\n"), 0);
    EXPECT_EQ(probe->BackReleases, 1);
}

// Quit is requested before the script starts, so not even its first line runs. The impossible
// expect-scene proves this: had it been reached, the result would be 1.
TEST_F(DriverTest, AQuitEndsTheScriptSuccessfully) {
    Application::Quit();
    EXPECT_EQ(Run("frames 1\nexpect-scene Nowhere\n"), 0);
    EXPECT_NE(out.str().find("the game quit before line 1"), std::string::npos);
}

// Watches both edges of the key. Each must be seen in exactly one frame, or Downs and Ups would
// differ from 1.
TEST_F(DriverTest, KeySpaceIsPressedAndReleasedOnce) {
    struct SpaceProbe : Behaviour {
        int Downs = 0, Ups = 0;
        void OnUpdate() override {
            // The bool result is added as 0 or 1.
            Downs += engine::Input().GetKeyDown(Key::Space);
            Ups += engine::Input().GetKeyUp(Key::Space);
        }
    };
    auto* space = game->GetEngine().CreateObject("Space")->AddComponent<SpaceProbe>();
    ASSERT_EQ(Run("key space\nframes 2\n"), 0) << err.str();
    EXPECT_EQ(space->Downs, 1);
    EXPECT_EQ(space->Ups, 1);
    // The other known key must stay untouched, which shows that the name picks the key.
    EXPECT_EQ(probe->BackReleases, 0);
}

// Returning after the first step means the next command finds a scene whose components have had
// OnStart and one OnUpdate.
TEST_F(DriverTest, LoadBuildsTheSceneAndReturnsAfterItsFirstStep) {
    const auto frame = game->GetEngine().Time().Frame;
    ASSERT_EQ(Run("load Game\nscene\n"), 0) << err.str();
    EXPECT_EQ(out.str(), "1 Game\n");
    ASSERT_NE(gameProbe, nullptr);
    EXPECT_TRUE(gameProbe->Started);
    EXPECT_EQ(gameProbe->Updates, 1);
    // The load costs two frames in all, and the new scene's probe has been updated in only one of
    // them.
    EXPECT_EQ(game->GetEngine().Time().Frame, frame + 2);
    ASSERT_EQ(Run("load 0\nexpect-scene Menu\nload 1\nexpect-scene 1\n"), 0) << err.str();
    EXPECT_EQ(gameBuilds, 2);
    // The builder has pointed gameProbe at the new scene's component, so its count is 1 again and
    // does not carry on from the first visit.
    EXPECT_EQ(gameProbe->Updates, 1);
}

TEST_F(DriverTest, AnyDepthPathsNameTheOneActiveObjectSoCalled) {
    ASSERT_EQ(Run("expect-text **/Footer/Label \"v1\"\n"
                  "expect-text **/Menu/Label \"menu\"\n"
                  "text **/Canvas/Title\n"
                  "active **/LockedBtn\n"
                  "inactive **/HiddenBtn\n"
                  "inactive **/HiddenBtn/Label\n"
                  "press **/PlayBtn\n"
                  "expect-scene Game\n"),
              0)
        << err.str();
    // The label under HiddenBtn was never switched off itself, yet it is reported inactive because
    // its parent is.
    EXPECT_EQ(out.str(),
              "Long \"shot\"\n**/LockedBtn active\n**/HiddenBtn inactive\n**/HiddenBtn/Label inactive\n");
    // The click reached the play button: its scene load is what "expect-scene Game" saw (the menu and
    // its probe are gone with it).
}

TEST_F(DriverTest, NewCommandsAndAnyDepthPathsFailWithTheirReason) {
    struct Case {
        std::string Line;
        std::string Why;
    };
    const Case cases[] = {
        {"text **/Label", "**/Label matches 2 active objects: Canvas/Menu/Label, Canvas/Footer/Label"},
        {"inactive **/Label",
         "**/Label matches 3 objects: Canvas/Menu/Label, Canvas/Menu/HiddenBtn/Label, Canvas/Footer/Label"},
        {"press **/HiddenBtn", "no active object matches **/HiddenBtn (1 inactive does)"},
        {"active **/HiddenBtn", "no active object matches **/HiddenBtn (1 inactive does)"},
        {"expect-text **/HiddenBtn/Label \"hidden\"",
         "no active object matches **/HiddenBtn/Label (1 inactive does)"},
        {"inactive **/PlayBtn", "**/PlayBtn is active"},
        {"press **/Nothing", "no active object matches **/Nothing"},
        {"inactive **/Nothing", "no object matches **/Nothing"},
        {"press **/Menu/Title", "no active object matches **/Menu/Title"},
        {"press **//PlayBtn", "an empty name in **//PlayBtn"},
        {"press **/", "an empty name in **/"},
        {"load Nowhere", "no scene Nowhere"},
        {"load 9", "no scene 9"},
        {"load", "load takes 1 argument"},
        {"select-mission 0 10 0", "select-mission: no campaign manager runs"},
        {"select-mission 0 10", "select-mission takes 3 arguments"},
        {"select-mission 0 -1 x", "select-mission wants the whole-number ids CITY GROUP MISSION"},
        {"aim Canvas/Title", "aim: no rifle rig (an active object tagged Player with a PlayerLook)"},
        {"aim", "aim takes a target and optionally head or body"},
        {"aim Canvas/Title head now", "aim takes a target and optionally head or body"},
        {"key shift", "unknown key shift (known: back, space)"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(Run(c.Line + "\nscene\n"), 1) << c.Line;
        EXPECT_EQ(err.str(), "line 1: " + c.Why + "\n") << c.Line;
        // The appended scene command would print a line if the driver carried on past the error.
        EXPECT_EQ(out.str(), "") << "a later line ran: " << c.Line;
        // Guards against a press that is reported as refused but still clicks. The probe can be
        // read because these cases leave the menu loaded.
        EXPECT_EQ(probe->Clicks, 0) << c.Line;
    }
}

TEST_F(DriverTest, SelectMissionSelectsTheCampaignsRecordsByTheirIds) {
    // Must come before the load, which is when the catalogue is read. Each letter is a mission and
    // each string a group: city 0 has groups of two missions and one, city 1 a single group of
    // three. Group ids start at 10 in each city.
    Resources::SetOverride("levels-en", game::testing_campaign::Catalogue({{"ff", "f"}, {"fff"}}));
    ASSERT_EQ(Run("load Campaign\n"), 0) << err.str();
    game::LevelsManager* levels = game::LevelsManager::Instance.Get();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->Cities.size(), 2u);
    // Starts listening only after the load, so it records the selections made by the command and
    // nothing from the start of the scene.
    game::testing_campaign::Announcements said(*levels);
    ASSERT_EQ(Run("select-mission 1 10 2\n"), 0) << err.str();
    // Id 2 of group 10 in city 1 is the third and last mission of "fff". The pointer is kept to
    // check later that refused commands leave the selection alone.
    game::Mission* chosen = levels->Cities[1]->MissionGroups[0]->Missions[2].get();
    EXPECT_EQ(levels->ActiveCity(), levels->Cities[1].get());
    EXPECT_EQ(levels->ActiveMissionGroup(), levels->Cities[1]->MissionGroups[0].get());
    EXPECT_EQ(levels->ActiveMission(), chosen);
    // The order matters: the city is announced before its group, and the group before its mission.
    EXPECT_EQ(said.Lines, (std::vector<std::string>{"City 1", "Group 10", "Mission 2"}));

    // A wrong id is named, and nothing is selected.
    struct Case {
        std::string Line;
        std::string Why;
    };
    const Case cases[] = {
        {"select-mission 2 10 0", "select-mission: no city with id 2"},
        {"select-mission 0 12 0", "select-mission: no group with id 12 in city 0"},
        {"select-mission 0 11 1", "select-mission: no mission with id 1 in group 11 of city 0"},
    };
    // There is no SetUp here, unlike the other tables: the selection made above has to survive
    // these failures.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Line + "\n"), 1) << c.Line;
        EXPECT_EQ(err.str(), "line 1: " + c.Why + "\n");
    }
    EXPECT_EQ(levels->ActiveMission(), chosen);
    // Still the three lines from the first selection, so a refused command does not announce even
    // the part of the ids that was valid, such as city 0.
    EXPECT_EQ(said.Lines.size(), 3u);
    ASSERT_EQ(Run("select-mission 0 11 0\n"), 0) << err.str();
    EXPECT_EQ(levels->ActiveMission(), levels->Cities[0]->MissionGroups[1]->Missions[0].get());
}

TEST_F(DriverTest, LanguageChoosesStoresAndShowsALanguageByItsId) {
    ASSERT_EQ(Run("load Languages\n"), 0) << err.str();
    game::LanguageManager* languages = game::LanguageManager::Instance.Get();
    ASSERT_NE(languages, nullptr);
    ASSERT_NE(languages->ActiveLanguage, nullptr);
    EXPECT_EQ(languages->ActiveLanguage->Id, 0);
    // The choice goes both to the manager and to the preferences, where it is stored under
    // Language and reads as "3".
    ASSERT_EQ(Run("language 3\nexpect-pref Language \"3\"\n"), 0) << err.str();
    EXPECT_EQ(languages->ActiveLanguage->Id, 3);

    struct Case {
        std::string Line;
        std::string Why;
    };
    const Case cases[] = {
        {"language 5", "language: no language with id 5"},
        {"language es", "language wants the whole-number id of a language"},
        {"language", "language takes 1 argument"},
    };
    // Runs on the same game so that the checks after the loop can show that neither the active
    // language nor the stored id changed.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Line + "\n"), 1) << c.Line;
        EXPECT_EQ(err.str(), "line 1: " + c.Why + "\n");
    }
    EXPECT_EQ(languages->ActiveLanguage->Id, 3);
    EXPECT_EQ(Run("expect-pref Language \"3\"\n"), 0) << err.str();
}

// Where a ray first meets a mesh, in the mesh's frame; false when it misses.
bool FirstHit(const Mesh& mesh, glm::dvec3 origin, glm::dvec3 dir, glm::dvec3& hit) {
    double best = std::numeric_limits<double>::infinity();
    // A mesh without indices is read as a plain list in which each three positions in a row form a
    // triangle.
    const size_t count = mesh.Indices.empty() ? mesh.Positions.size() : mesh.Indices.size();
    auto corner = [&](size_t i) {
        return glm::dvec3(mesh.Positions[mesh.Indices.empty() ? i : mesh.Indices[i]]);
    };
    // Writing i + 2 < count, not i < count - 2, keeps the unsigned count from wrapping round on an
    // empty mesh, and it skips an incomplete last triangle.
    for (size_t i = 0; i + 2 < count; i += 3) {
        const glm::dvec3 a = corner(i), e1 = corner(i + 1) - a, e2 = corner(i + 2) - a;
        // The Möller-Trumbore test: it solves origin + d * dir = a + u * e1 + v * e2 for the
        // distance d and the place (u, v) inside the triangle.
        const glm::dvec3 p = glm::cross(dir, e2);
        const double det = glm::dot(e1, p);
        // A determinant near zero means that the ray runs parallel to the triangle or that the
        // triangle has no area; dividing by it would give meaningless values. Either sign is
        // accepted, so triangles are hit from both sides.
        if (std::abs(det) < 1e-12) continue;
        const glm::dvec3 t = origin - a;
        const double u = glm::dot(t, p) / det;
        const glm::dvec3 q = glm::cross(t, e1);
        const double v = glm::dot(dir, q) / det;
        const double d = glm::dot(e2, q) / det;
        // u and v must not be negative and must not add up to more than 1, or the point lies
        // outside the triangle. Hits behind the origin are dropped, and so are those no nearer
        // than the best so far, which leaves the first surface met.
        if (u < 0 || v < 0 || u + v > 1 || d <= 0 || d >= best) continue;
        best = d;
    }
    // No triangle was hit, and hit keeps whatever the caller had in it.
    if (!std::isfinite(best)) return false;
    hit = origin + dir * best;
    return true;
}

class DriverAimTest : public DriverTest {
protected:
    // Uses "load" and not LoadSceneNow because the aim command needs a rig that has run its start
    // step. The pointers taken here are valid only while this scene stays loaded.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(Run("load Range\n"), 0) << err.str();
        Engine& e = game->GetEngine();
        rig = e.FindWithTag("Player");
        ASSERT_NE(rig, nullptr);
        look = rig->GetComponent<game::PlayerLook>();
        sway = rig->Find("Sway");
        barrel = e.FindWithTag(game::WeaponBarrelTag);
        mark = e.FindWithTag("Target");
        ASSERT_TRUE(look && sway && barrel && mark);
    }
    // How far the point lies from the barrel's ray as the rig stands now (infinity behind it).
    double Miss(Vec3 point, Vec3 forward) const {
        // Splits the vector to the point into the part along the ray and the rest; the length of
        // the rest is the distance. For a ray along +Z and a point 3 to the side and 4 ahead,
        // along is 4 and the result is 3. The work is done in doubles because a millimetre is
        // checked over about a hundred units.
        const glm::dvec3 from(barrel->Position()), dir = glm::normalize(glm::dvec3(forward));
        const glm::dvec3 to = glm::dvec3(point) - from;
        const double along = glm::dot(to, dir);
        // Infinity makes each "less than" check fail when the barrel points away from the target,
        // even if the line through it would pass close by.
        return along > 0 ? glm::length(to - along * dir) : std::numeric_limits<double>::infinity();
    }
    double Miss(Vec3 point) const { return Miss(point, barrel->Forward()); }
    // The rotation PlayerLook eases the rig towards from its wanted angles.
    Quat Wanted() const {
        return Math::FromEuler(look->PlayerXTargetAngle + look->OffsetX,
                               look->PlayerYTargetAngle + look->OffsetY, 0);
    }
    // Both bodies in the scene are built alike, so the name alone is not enough: the bone must
    // also be a descendant of Mark. Returns null when there is none.
    GameObject* Bone(const char* name) const {
        for (auto& o : game->GetEngine().Objects())
            if (o->Name == name && o->IsChildOf(mark)) return o.get();
        return nullptr;
    }

    GameObject* rig = nullptr;
    game::PlayerLook* look = nullptr;
    GameObject* sway = nullptr;
    GameObject* barrel = nullptr;
    GameObject* mark = nullptr;
};

TEST_F(DriverAimTest, TheBarrelsRayPassesWithinAMillimetreSwayAndOffsetIncluded) {
    GameObject* head = Bone("Head");
    GameObject* chest = Bone("Chest");
    ASSERT_TRUE(head && chest);
    Engine& e = game->GetEngine();
    struct Case {
        std::string Line;
        Vec3 Point;
    };
    // Covers the ways to name a target: a plain path, an any-depth path and a tag. A body is aimed
    // at by its chest unless head is asked for, and the head's point lies 0.095 above the head
    // bone's origin in the bone's own frame.
    const Case cases[] = {
        {"aim Post", e.FindByPath("Post")->Position()},
        {"aim **/Left/Lamp", e.FindByPath("Left/Lamp")->Position()},
        {"aim tag:Target body", chest->Position()},
        {"aim tag:Target", chest->Position()},
        {"aim Mark head", head->TransformPoint({0, 0.095f, 0})},
        {"aim **/Right/Lamp", e.FindByPath("Right/Lamp")->Position()},
    };
    // Kept to show that the aim turns the rig and leaves the sway as it was.
    const Quat swayTurn = sway->LocalRotation();
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.Line + "\n"), 0) << c.Line << ": " << err.str();
        EXPECT_LT(Miss(c.Point), 1e-3) << c.Line;
        // The rig's own facing misses: only the sway's turn and the barrel's place bring the ray there.
        EXPECT_GT(Miss(c.Point, rig->Forward()), 0.1) << c.Line;
        EXPECT_EQ(sway->LocalRotation(), swayTurn) << c.Line;
        // The wanted angles are those of the rig as it stands, so the look's easing holds it still.
        EXPECT_LT(glm::length(Wanted() * Math::Forward() - rig->Forward()), 1e-5f) << c.Line;
        // Comparing Up as well as Forward rules out a roll, which Forward alone would not show.
        EXPECT_LT(glm::length(Wanted() * Math::Up() - rig->Up()), 1e-5f) << c.Line;
        EXPECT_GT(look->PlayerYTargetAngle, -180.0f);
        EXPECT_LE(look->PlayerYTargetAngle, 180.0f);
    }
    // The lamps stand either side of the street: one to the left, the other to the right.
    ASSERT_EQ(Run("aim Left/Lamp\n"), 0);
    // By position the lamps lie about 4.4 degrees to each side. The sway and the barrel's place
    // shift the angle the rig needs by a few tenths, so the checks ask only for more than 4.
    EXPECT_LT(look->PlayerYTargetAngle, -4.0f);
    ASSERT_EQ(Run("aim Right/Lamp\n"), 0);
    EXPECT_GT(look->PlayerYTargetAngle, 4.0f);
}

// tag:NAME names the first living object with the tag and tag:NAME[N] the Nth, in creation order: a target
// that was shot keeps its tag where it fell, and is passed over.
TEST_F(DriverAimTest, ATagNamesTheNthLivingObjectWithItPassingOverTheDead) {
    Engine& e = game->GetEngine();
    // Appended after Mark, so creation order makes these the second and third targets. The Citizen
    // component carries the IsDead mark that the count looks at.
    auto addTarget = [&](const char* name, Vec3 at) {
        GameObject* body = content::bodies::MakeBody(e, {});
        body->Name = name;
        body->Tag = "Target";
        body->SetPosition(at);
        body->AddComponent<game::Citizen>();
        return body;
    };
    GameObject* second = addTarget("Second", {-4, 0.15f, 50});
    GameObject* third = addTarget("Third", {0, 0.15f, 70});
    e.Step(1.0 / 60.0);
    // Like Bone but for any body; it falls back to the body's own position if there is no chest.
    auto chestOf = [&](GameObject* body) {
        for (auto& o : e.Objects())
            if (o->Name == "Chest" && o->IsChildOf(body)) return o->Position();
        return body->Position();
    };
    struct Case {
        const char* Line;
        GameObject* Aimed; // null: the line fails with Why
        const char* Why;
    };
    // Mark has no Citizen at this point and still counts as living. The index starts at 1, and the
    // malformed ones, such as zero, empty, unclosed or with trailing letters, are errors instead
    // of falling back to the first target.
    const Case living[] = {
        {"aim tag:Target", mark, ""},
        {"aim tag:Target[1]", mark, ""},
        {"aim tag:Target[2]", second, ""},
        {"aim tag:Target[3] head", third, ""},
        {"aim tag:Target[4]", nullptr, "aim: 3 living active objects tagged Target, not 4"},
        {"aim tag:Target[0]", nullptr, "aim: tag:Target[0] wants a whole number from 1 in the brackets"},
        {"aim tag:Target[]", nullptr, "aim: tag:Target[] wants a whole number from 1 in the brackets"},
        {"aim tag:Target[2", nullptr, "aim: tag:Target[2 wants a whole number from 1 in the brackets"},
        {"aim tag:Target[2x]", nullptr, "aim: tag:Target[2x] wants a whole number from 1 in the brackets"},
        {"aim tag:Nobody", nullptr, "aim: no active object tagged Nobody"},
    };
    // A row with a target must succeed and bring the barrel's ray to that body's chest; a row
    // without one must fail with exactly its reason.
    auto check = [&](const Case& c) {
        const int code = Run(std::string(c.Line) + "\n");
        if (!c.Aimed) {
            EXPECT_EQ(code, 1) << c.Line;
            EXPECT_EQ(err.str(), std::string("line 1: ") + c.Why + "\n") << c.Line;
            return;
        }
        ASSERT_EQ(code, 0) << c.Line << ": " << err.str();
        if (std::string_view(c.Line).ends_with("head")) return; // the head's point is checked elsewhere
        EXPECT_LT(Miss(chestOf(c.Aimed)), 1e-3) << c.Line;
    };
    for (const Case& c : living)
        check(c);

    // The first is shot: the count starts at the second.
    auto* body = mark->AddComponent<game::Citizen>();
    body->IsDead = true;
    // The numbers move up when a target dies: with Mark out, Second answers to plain "tag:Target"
    // and Third to [2], while [3] no longer exists.
    const Case afterShot[] = {
        {"aim tag:Target", second, ""},
        {"aim tag:Target[2]", third, ""},
        {"aim tag:Target[3]", nullptr, "aim: 2 living active objects tagged Target, not 3"},
    };
    for (const Case& c : afterShot)
        check(c);
    third->GetComponent<game::Citizen>()->IsDead = true;
    second->GetComponent<game::Citizen>()->IsDead = true;
    // With all three dead the tag still exists on active objects, so the reason differs from the
    // one for an unknown tag.
    check({"aim tag:Target", nullptr, "aim: every active object tagged Target is dead"});
}

TEST_F(DriverAimTest, TheWantedYawIsCountedTheShortWayFromAnInitialFacingNearTheWrap) {
    // A level whose initial view faces 10 degrees left of +Z: its yaw reads 350.
    rig->SetEulerAngles({8, 350, 0});
    // Must match the yaw set on the rig, because the wanted yaw is counted from this offset.
    look->OffsetY = 350;
    look->PlayerYTargetAngle = 0;
    Engine& e = game->GetEngine();
    struct Case {
        const char* Target;
        float Yaw; // from the initial view, roughly
    };
    // The right lamp is at yaw 4.4 in the world and the view starts at 350, which is -10, so the
    // way there is 14.4. Plain subtraction would give 4.4 - 350 = -345.6, far outside the limit of
    // 45.
    const Case cases[] = {{"Right/Lamp", 14.4f}, {"Left/Lamp", 5.6f}, {"Post", 6.8f}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run(std::string("aim ") + c.Target + "\n"), 0) << c.Target << ": " << err.str();
        EXPECT_LT(Miss(e.FindByPath(c.Target)->Position()), 1e-3) << c.Target;
        // The table ignores the sway and the barrel's place; the tolerance of one degree covers
        // them.
        EXPECT_NEAR(look->PlayerYTargetAngle, c.Yaw, 1.0f) << c.Target;
        EXPECT_LT(glm::length(Wanted() * Math::Forward() - rig->Forward()), 1e-5f) << c.Target;
    }
}

TEST_F(DriverAimTest, AHeadAimStrikesTheHeadAboveTheHeadShotHeightAndABodyAimBelowIt) {
    // Mark is seen from above and turned to one side, while Sentry faces the rifle at its own
    // height, so the heights are checked for a steep shot and a level one.
    for (const char* name : {"Mark", "Sentry"}) {
        GameObject* body = game->GetEngine().FindByPath(name);
        ASSERT_NE(body, nullptr);
        auto* detail = body->GetComponent<content::bodies::BodyDetail>();
        ASSERT_NE(detail, nullptr);
        Mesh pose;
        // The triangles of the body as it is posed, in the body's own frame, so a hit's y is a
        // height on the body wherever it stands.
        detail->BakePose(pose);
        auto struck = [&](glm::dvec3& hit) {
            // Brings the barrel's ray into the same frame as the baked mesh. It is read anew at
            // each call, after the aim has turned the rig.
            const glm::dvec3 from(body->InverseTransformPoint(barrel->Position()));
            const glm::dvec3 dir(body->InverseTransformDirection(barrel->Forward()));
            return FirstHit(pose, from, glm::normalize(dir), hit);
        };
        glm::dvec3 hit;
        ASSERT_EQ(Run("aim **/" + std::string(name) + " head\n"), 0) << err.str();
        ASSERT_TRUE(struck(hit)) << name;
        // 1.65 is the height that separates a head shot from a body shot. The first surface on the
        // ray counts here, not the point aimed at, since from above the ray could enter lower or
        // higher than that point.
        EXPECT_GT(hit.y, 1.65) << name << ": a head shot";
        EXPECT_LT(hit.y, content::bodies::Height) << name;
        ASSERT_EQ(Run("aim **/" + std::string(name) + " body\n"), 0) << err.str();
        ASSERT_TRUE(struck(hit)) << name;
        EXPECT_LT(hit.y, 1.65) << name;
        EXPECT_GT(hit.y, 1.0) << name << ": the chest, not the legs";
    }
}

TEST_F(DriverAimTest, AnAimTheLevelsLimitsForbidFailsAndChangesNothing) {
    // Starts from an aim that worked, so the angles to be kept are not simply the starting values.
    ASSERT_EQ(Run("aim Post\n"), 0) << err.str();
    const Quat before = rig->Rotation();
    const float yaw = look->PlayerYTargetAngle, pitch = look->PlayerXTargetAngle;
    // Pitch grows downwards: the limit of 12 up reads as -12 and the limit of 40 down as 40.
    const char* allowed = "; the level's limits allow yaw -45 to 45 and pitch -12 to 40\n";
    struct Case {
        std::string Line;
        std::string Why;
    };
    // Only the beginning of each reason is given, as the exact angles also depend on the sway and
    // the barrel's place. "yaw 5" matches any value in the fifties.
    const Case cases[] = {
        {"aim Kiosk", "line 1: aim: Kiosk needs yaw 5"},     // 54 degrees to the right
        {"aim Crane head", "line 1: aim: Crane needs yaw "}, // 21 degrees up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Line + "\n"), 1) << c.Line;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with Why.
        EXPECT_EQ(err.str().rfind(c.Why, 0), 0u) << err.str();
        EXPECT_NE(err.str().find(allowed), std::string::npos) << err.str();
        EXPECT_EQ(rig->Rotation(), before) << c.Line;
        EXPECT_EQ(look->PlayerYTargetAngle, yaw);
        EXPECT_EQ(look->PlayerXTargetAngle, pitch);
    }
    // Run empties err at its start, so this reads the message of the last case, the crane. It
    // stands about 21 degrees up, hence a pitch that begins with -2.
    EXPECT_NE(err.str().find("and pitch -2"), std::string::npos)
        << "the crane stands above the limit: " << err.str();
}

TEST_F(DriverAimTest, AimNamesWhatIsMissing) {
    struct Case {
        std::string Line;
        std::string Why;
    };
    const Case cases[] = {
        {"aim tag:Nobody", "aim: no active object tagged Nobody"},
        {"aim **/Lamp", "aim: **/Lamp matches 2 active objects: Left/Lamp, Right/Lamp"},
        {"aim Hidden", "aim: Hidden is inactive"},
        {"aim Nowhere/Post", "aim: no object at Nowhere/Post"},
        {"aim Post feet", "aim: unknown part feet (known: head, body)"},
    };
    // One comparison after the loop is enough: if a refused aim had turned the rig, the difference
    // would still be there.
    const Quat before = rig->Rotation();
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.Line + "\n"), 1) << c.Line;
        EXPECT_EQ(err.str(), "line 1: " + c.Why + "\n");
    }
    EXPECT_EQ(rig->Rotation(), before);
    // An inactive barrel counts as missing, although the object is still there under the rig.
    barrel->SetActive(false);
    EXPECT_EQ(Run("aim Post\n"), 1);
    EXPECT_EQ(err.str(), "line 1: aim: no active object tagged WeaponBarrel inside the rifle rig\n");
    // A scene built but not yet stepped: the look has not read its initial view.
    game->GetEngine().LoadSceneNow(2);
    EXPECT_EQ(Run("aim Post\n"), 1);
    EXPECT_EQ(err.str(), "line 1: aim: the rifle rig has not started yet (step a frame first)\n");
}

TEST(CommandLine, ParsesFlagsAndRejectsBadOnes) {
    std::string error;
    const char* good[] = {"longshot", "--headless", "--script",  "a.script", "--data-dir", "/tmp/x",
                          "--size",   "640x480",    "--offline", "--frames", "12"};
    // The count of 11 covers the program's name and all the arguments after it.
    auto o = app::ParseArgs(11, good, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->Headless);
    EXPECT_EQ(o->Script, "a.script");
    EXPECT_EQ(o->DataDir, "/tmp/x");
    EXPECT_EQ(o->Width, 640);
    EXPECT_EQ(o->Height, 480);
    EXPECT_TRUE(o->Offline);
    EXPECT_EQ(o->Frames, 12);

    // Passing a count of 1 with the same array leaves only the program's name, so this reads the
    // defaults.
    auto defaults = app::ParseArgs(1, good, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->Width, 1280);
    EXPECT_EQ(defaults->Height, 720);

    // One fault in each row: a size without a height, a zero width, a flag without its value, a
    // negative frame count and an unknown flag.
    const std::vector<std::vector<const char*>> bad = {{"longshot", "--size", "640"},
                                                       {"longshot", "--size", "0x480"},
                                                       {"longshot", "--script"},
                                                       {"longshot", "--frames", "-3"},
                                                       {"longshot", "--fly"}};
    for (auto& argv : bad) {
        // Otherwise a message left by the row before would satisfy the check that an error was
        // given.
        error.clear();
        EXPECT_FALSE(app::ParseArgs(static_cast<int>(argv.size()), argv.data(), error)) << argv[1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, AnEmptyScriptOrDataDirAndAFolderAsScriptAreRefusedWithTheReason) {
    // Has to outlive the cases below, which keep a pointer to its characters.
    const std::string folder = std::filesystem::temp_directory_path().string();
    struct Case {
        std::vector<const char*> Argv;
        std::string Error;
    };
    const Case cases[] = {
        {{"longshot", "--headless", "--script", ""}, "--script wants a script file, not an empty name"},
        {{"longshot", "--script", folder.c_str()}, "--script wants a script file, not the folder " + folder},
        {{"longshot", "--data-dir", "", "--headless"}, "--data-dir wants a folder, not an empty name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(app::ParseArgs(static_cast<int>(c.Argv.size()), c.Argv.data(), error)) << c.Error;
        EXPECT_EQ(error, c.Error);
    }
}

// Runs the built program itself, because the exit code is set outside ParseArgs.
TEST(CommandLine, TheGameExitsWithAnErrorWhenTheScriptIsAFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "longshot-driver-folder-script";
    // Removes what an interrupted earlier run may have left, since an old data folder would fail
    // the last check.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "scripts");
    // Only the scripts folder is created beforehand. The data folder is named but does not exist,
    // so finding it afterwards would mean that the game had started. The error output goes to a
    // file to be read back.
    const std::string command = std::string(LONGSHOT_BINARY) + " --headless --data-dir " +
                                (dir / "data").string() + " --script " + (dir / "scripts").string() + " 2> " +
                                (dir / "err").string();
    const int status = std::system(command.c_str());
    std::ifstream errFile(dir / "err");
    std::stringstream err;
    err << errFile.rdbuf();
    // WEXITSTATUS has a meaning only when WIFEXITED is true, so that is tested first. The code 2
    // is distinct from the 1 that Driver::Run returns for a failed command.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_NE(err.str().find("--script wants a script file, not the folder"), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing ran, so nothing was stored";
    std::filesystem::remove_all(dir);
}

TEST(DriverPrefText, PrintsEachTypeAsStored) {
    MemoryKeyValueStore s;
    s.SetInt("i", -7);
    s.SetInt("one", 1);
    s.SetFloat("f", 1.0f);
    s.SetFloat("g", 0.1f);
    s.SetString("s", "12");
    s.SetString("empty", "");
    EXPECT_EQ(app::Driver::PrefText(s, "i"), "-7");
    EXPECT_EQ(app::Driver::PrefText(s, "one"), "1");
    EXPECT_EQ(app::Driver::PrefText(s, "f"), "1");
    EXPECT_EQ(app::Driver::PrefText(s, "g"), "0.1");
    EXPECT_EQ(app::Driver::PrefText(s, "s"), "12");
    EXPECT_EQ(app::Driver::PrefText(s, "empty"), "");
    EXPECT_EQ(app::Driver::PrefText(s, "nothing"), "<none>");
}

} // namespace
