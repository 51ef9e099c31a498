// The player's progress is all or nothing: the game (a child process: the real scenes and managers over a
// real preferences file) is killed at every point where SQLite writes or syncs during a mission win, a
// rifle purchase, an upgrade, an exchange and a retry. After each kill the file passes integrity_check,
// the game started on it holds the wallet, energy, progress and rifles wholly as before the operation or
// wholly as after it, and the next action pays exactly what it should (a first win is never paid twice).
//
// LONGSHOT_KILL_RUNS=N adds N kills at random write points and random moments (SIGKILL) to the random
// test, LONGSHOT_KILL_SEED=S repeats one; scripts/kill-run.sh runs the long form and prints the summary.
#include "content/Scenes.h"
#include "content/popups/EconomyPopups.h"
#include "content/scenes/LaunchScenes.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/prefs/SqliteKeyValueStore.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/armory/UpgradeMenuControler.h"
#include "game/armory/WeaponListController.h"
#include "game/armory/WeaponsManager.h"
#include "game/armory/WeaponsScreenController.h"
#include "game/campaign/LevelsManager.h"
#include "game/economy/CoinManager.h"
#include "game/economy/DiamondManager.h"
#include "game/economy/EnergyManager.h"
#include "game/economy/ExchangePopup.h"
#include "game/flow/MenuAds.h"
#include "game/gameplay/Citizen.h"
#include "game/gameplay/PlayScreenController.h"
#include "game/gameplay/TargetScript.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace engine;

namespace content {
namespace {

using testing_prefs::Query;
using testing_prefs::TempFolder;

constexpr double Frame = 1.0 / 60.0;
constexpr int KilledAtPoint = 77; // the child's exit code when the write-point killer struck

// --- the write-point killer ----------------------------------------------------------------------------

// Wraps SQLite's default file layer in the child and ends the process (_exit, as abrupt as SIGKILL: no
// destructor, no flush of SQLite's own) when the main thread is about to make its Nth write, sync or
// truncate since Arm. The checkpointer's thread writes too, at moments of its own: its writes are not
// counted, so that the points of an operation are the same in every run.
class WritePointKiller {
public:
    static WritePointKiller& Install() {
        static WritePointKiller killer;
        return killer;
    }
    // Counts from 0 again; 0 counts without killing.
    void Arm(int killAt) {
        owner_ = std::this_thread::get_id();
        points_ = 0;
        syncs_.clear();
        headerUnsynced_ = false;
        killAt_ = killAt;
        armed_ = true;
    }
    int Disarm() {
        armed_ = false;
        return points_;
    }
    // The points that synced a commit, in order.
    const std::vector<int>& Syncs() const { return syncs_; }

private:
    WritePointKiller()
        : vfs_("longshot-write-point-killer", [](const testing_prefs::ForwardingVfs::Call& call) {
              using Op = testing_prefs::ForwardingVfs::Op;
              Point(call.What == Op::Sync                              ? Kind::Sync
                    : call.What == Op::Truncate                        ? Kind::Other
                    : call.Wal && call.Offset == 0 && call.Bytes == 32 ? Kind::WalHeader
                                                                       : Kind::Write);
          }) {}

    // One more write point of the main thread; the last one this process makes when it is the one armed.
    enum class Kind { Write, WalHeader, Sync, Other };
    static void Point(Kind kind) {
        WritePointKiller& k = Install();
        if (!k.armed_ || std::this_thread::get_id() != k.owner_) return;
        if (++k.points_ == k.killAt_) _exit(KilledAtPoint);
        // A log begun anew after a checkpoint has its header synced before the frames of the commit
        // that began it: that sync is no commit.
        if (kind == Kind::Sync && !k.headerUnsynced_) k.syncs_.push_back(k.points_);
        if (kind == Kind::Sync || kind == Kind::WalHeader) k.headerUnsynced_ = kind == Kind::WalHeader;
    }

    testing_prefs::ForwardingVfs vfs_;
    std::thread::id owner_;
    bool armed_ = false;
    int points_ = 0, killAt_ = 0;
    std::vector<int> syncs_; // the points that synced a commit
    bool headerUnsynced_ = false;
};

// --- the game over a preferences file --------------------------------------------------------------------

// The game as the application runs it, headless: its systems, scenes and templates, the services object
// made by the launch scene, over the file. The wall clock stands still, so energy neither regenerates
// nor depends on when a run happens.
struct Game {
    explicit Game(const std::filesystem::path& file) {
        Application::Reset();
        Application::SetClock([] { return LocalDateTime{2024, 3, 10, 12, 0, 0}; });
        game::MenuAds::ShowInterstitial = [] {};
        E.AddSystem<UiSystem>();
        E.AddSystem<CollisionWorld>();
        E.AddSystem<NavigationSystem>();
        E.AddSystem<AnimationSystem>();
        E.Input().SetScreenSize({1280, 720});
        E.SetPrefs(SqliteKeyValueStore::Open(file));
        RegisterAll(E);
        E.LoadSceneNow(LoadingScene);
        Frames(2);
    }
    ~Game() {
        game::MenuAds::ShowInterstitial = nullptr;
        Application::Reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            E.Step(Frame);
    }
    void Load(SceneNumber scene) {
        E.LoadSceneNow(scene);
        Frames(1);
    }
    template <class T>
    T* Find() {
        T* found = E.FindObjectOfType<T>();
        if (!found) ADD_FAILURE() << "no " << typeid(T).name();
        return found;
    }
    game::LevelsManager& Levels() { return *game::LevelsManager::Instance.Get(); }

    Engine E;
};

// What the player has, as the game started on the file shows it.
struct State {
    int Coins = 0, Diamonds = 0, Energy = 0;
    std::string Progress; // one letter a mission, 't' won, 'f' not, '|' between groups and cities
    std::string Rifles;   // name, owned, the six levels; then the selected rifle

    static State Of(Game& g) {
        State s;
        s.Coins = game::CoinManager::Instance->Coin();
        s.Diamonds = game::DiamondManager::instance->Diamond();
        s.Energy = game::EnergyManager::Instance->Energy();
        for (const auto& city : g.Levels().Cities)
            for (const auto& group : city->MissionGroups) {
                for (const auto& mission : group->Missions)
                    s.Progress += mission->Completed ? 't' : 'f';
                s.Progress += '|';
            }
        game::WeaponsManager& armory = *game::WeaponsManager::Instance.Get();
        for (const auto& weapon : armory.AllWeapons) {
            s.Rifles += weapon->Name + (weapon->Purchased ? "+" : "-");
            for (int part = 0; part < game::Enums::Count<game::Enums::Upgrade>(); ++part)
                s.Rifles += std::to_string(weapon->LevelOf(static_cast<game::Enums::Upgrade>(part)));
            s.Rifles += ' ';
        }
        s.Rifles += "selected " + (armory.SelectedWeapon ? armory.SelectedWeapon->Name : std::string("none"));
        return s;
    }
    std::string Text() const {
        return "coins " + std::to_string(Coins) + ", diamonds " + std::to_string(Diamonds) + ", energy " +
               std::to_string(Energy) + ", progress " + Progress + ", rifles " + Rifles;
    }
    static State Read(const std::string& text) {
        State s;
        std::istringstream in(text);
        std::getline(in, s.Progress);
        std::getline(in, s.Rifles);
        in >> s.Coins >> s.Diamonds >> s.Energy;
        return s;
    }
    std::string Write() const {
        return Progress + "\n" + Rifles + "\n" + std::to_string(Coins) + " " + std::to_string(Diamonds) +
               " " + std::to_string(Energy) + "\n";
    }
    bool operator==(const State&) const = default;
};

// --- the operations --------------------------------------------------------------------------------------

struct Operation {
    const char* Name;
    std::function<void(Game&)> Arrive; // to the moment before the operation; writes what it writes
    std::function<void(Game&)> Act;    // the operation, through to its end
};

void SelectFirstMission(Game& g) {
    game::LevelsManager& levels = g.Levels();
    levels.SetActiveCity(levels.GetCityWithId(0));
    levels.SetActiveMissionGroup(levels.GetMissionGroupWithId(0));
    levels.SetActiveMission(levels.ActiveMissionGroup()->Missions[0].get());
}

game::PlayScreenController* PlayScreen(Game& g) {
    GameObject* o = g.E.FindWithTag(game::PlayScreenControllerTag);
    return o ? o->GetComponent<game::PlayScreenController>() : nullptr;
}

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"a mission win",
         [](Game& g) {
             SelectFirstMission(g);
             g.Load(PlayScene);
             PlayScreen(g)->StartGame();
             g.Frames(30);
         },
         [](Game& g) {
             // The last shot as PlayerShooting makes it, a head shot, then the bullet camera's hand-over.
             game::PlayScreenController* screen = PlayScreen(g);
             GameObject* body = g.E.FindWithTag(game::TargetTag);
             ASSERT_NE(body, nullptr);
             body->GetComponent<game::Citizen>()->Hit(false, true);
             ASSERT_TRUE(screen->ClaimSuccess());
             screen->BulletCamActivated();
             g.E.Advance(4, Frame); // paid after half a second, the panel three seconds later
             ASSERT_EQ(screen->Settled(), game::PlayScreenController::Outcome::Won);
         }},
        {"a rifle purchase",
         [](Game& g) {
             g.Load(WeaponScreen);
             g.Find<game::WeaponsScreenController>()->OpenWeaponBuyScreen();
             g.Frames(1);
         },
         [](Game& g) {
             auto* list = g.Find<game::WeaponListController>();
             list->WeaponSelected("Steyr Scout");
             list->BuySelectedWeapon();
             g.Frames(2);
         }},
        {"an upgrade",
         [](Game& g) {
             g.Load(WeaponScreen);
             g.Find<game::WeaponsScreenController>()->OpenUpgradeScreen();
             g.Frames(1);
         },
         [](Game& g) {
             auto* menu = g.Find<game::UpgradeMenuControler>();
             menu->ShowUpgradeInfo(game::Enums::Upgrade::Muzzle);
             menu->BuyUpgrade();
             g.Frames(2);
         }},
        {"an exchange",
         [](Game& g) {
             g.Load(MainMenu);
             g.E.Build([&] { g.E.Instantiate(ExchangePopupPath); });
             g.Frames(1);
             g.Find<game::ExchangePopup>()->DiamondIF->SetText("10");
             g.Frames(1);
         },
         [](Game& g) {
             g.Find<game::ExchangePopup>()->Exchange();
             g.Frames(2);
         }},
        {"a retry",
         [](Game& g) {
             SelectFirstMission(g);
             g.Load(PlayScene);
             g.Frames(2);
         },
         [](Game& g) {
             PlayScreen(g)->RestartMissions();
             g.Frames(3); // the reload builds and accepts the level
             ASSERT_NE(PlayScreen(g), nullptr);
         }},
    };
    return operations;
}

// --- a run of the child ----------------------------------------------------------------------------------

// How a child's run ended.
struct Outcome {
    bool Killed = false;    // by the killer at its write point or by SIGKILL
    int Points = 0;         // the write points the whole operation made (runs that were not killed)
    long Micros = 0;        // how long the operation took (runs that were not killed)
    int LastCommitFrom = 0; // the first write point of the operation's last commit (runs not killed)
};

class ProgressKillTest : public ::testing::Test {
protected:
    // A player with money for each operation: 2000 coins, 50 diamonds, full energy.
    void SetUp() override {
        {
            Game g(seed_);
            game::CoinManager::Instance->SetCoin(2000);
            game::DiamondManager::instance->SetDiamond(50);
        }
        Application::Reset();
        std::filesystem::remove(seed_.string() + "-wal");
        std::filesystem::remove(seed_.string() + "-shm");
    }

    void FreshFile() {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file_.string() + suffix);
        std::filesystem::copy_file(seed_, file_);
    }

    // Forks the game on a fresh copy of the seed file: it arrives before the operation, writes its state
    // to `before`, then runs the operation with the killer armed at `killAt` (0: not), and writes its
    // state to `after` when it lives to the end. With sigkillAfterMicros, the parent kills it that long
    // after the operation began.
    Outcome Run(const Operation& op, int killAt, std::optional<long> sigkillAfterMicros = std::nullopt) {
        FreshFile();
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            WritePointKiller& killer = WritePointKiller::Install();
            Game g(file_);
            op.Arrive(g);
            std::ofstream(before_) << State::Of(g).Write();
            const int started = 1;
            if (write(fds[1], &started, sizeof started) != sizeof started) _exit(3);
            const auto t0 = std::chrono::steady_clock::now();
            killer.Arm(killAt);
            op.Act(g);
            const int points = killer.Disarm();
            const std::vector<int>& syncs = killer.Syncs();
            const long lastCommitFrom = syncs.size() < 2 ? 1 : syncs[syncs.size() - 2] + 1;
            const long micros = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                    .count());
            std::ofstream(after_) << State::Of(g).Write();
            const long done[3] = {points, micros, lastCommitFrom};
            if (write(fds[1], done, sizeof done) != sizeof done) _exit(3);
            _exit(::testing::Test::HasFailure() ? 4 : 0); // no destructor: the file as a kill leaves it
        }
        close(fds[1]);
        Outcome out;
        int started = 0;
        const bool began = read(fds[0], &started, sizeof started) == sizeof started;
        if (began && sigkillAfterMicros) {
            std::this_thread::sleep_for(std::chrono::microseconds(*sigkillAfterMicros));
            kill(pid, SIGKILL);
        }
        long done[3] = {0, 0, 0};
        const bool finished = read(fds[0], done, sizeof done) == sizeof done;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(began) << op.Name << ": the child died before the operation, status " << status;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            out.Killed = true;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == KilledAtPoint) {
            out.Killed = true;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && finished)
                << op.Name << ": the child failed, status " << status;
            out.Points = static_cast<int>(done[0]);
            out.Micros = done[1];
            out.LastCommitFrom = static_cast<int>(done[2]);
        }
        return out;
    }

    struct Tally {
        int Kills = 0, Before = 0, After = 0, Violations = 0;
        void Add(const Tally& t) {
            Kills += t.Kills;
            Before += t.Before;
            After += t.After;
            Violations += t.Violations;
        }
        std::string Text() const {
            return std::to_string(Kills) + " kills, " + std::to_string(Before) + " before, " +
                   std::to_string(After) + " after, " + std::to_string(Violations) + " violations";
        }
    };

    // The file a kill left: it passes integrity_check; the game started on it has the state wholly
    // before or wholly after; and the next action pays what it should: from before, the operation again
    // gives exactly the state after; after a win, the replay pays the replay reward, not the first one.
    // A kill at a known write point finds the state after only once the operation's last commit has
    // begun: the ones before it (a retry's spend, before the level is accepted) must not yet count.
    void Check(const Operation& op, const State& before, const State& after, const std::string& where,
               Tally& tally, std::optional<int> point = std::nullopt, int lastCommitFrom = 1) {
        SCOPED_TRACE(std::string(op.Name) + ", " + where);
        ++tally.Kills;
        const int violationsBefore = ::testing::Test::HasFailure() ? 1 : 0;
        const auto integrity = Query(file_, "PRAGMA integrity_check");
        const bool intact = integrity.size() == 1 && integrity[0].size() == 1 && integrity[0][0] == "ok";
        EXPECT_TRUE(intact) << "integrity_check fails";
        bool consistent = false;
        {
            Game g(file_);
            const State now = State::Of(g);
            if (now == before) {
                ++tally.Before;
                consistent = true;
                op.Arrive(g);
                op.Act(g);
                const State again = State::Of(g);
                EXPECT_EQ(again, after)
                    << "the operation again gives\n  " << again.Text() << "\ninstead of\n  " << after.Text();
                consistent = again == after;
            } else if (now == after) {
                ++tally.After;
                consistent = !point || *point >= lastCommitFrom;
                EXPECT_TRUE(consistent)
                    << "the state after at write point " << *point
                    << ", before the operation's last commit (from point " << lastCommitFrom << ")";
                if (std::string(op.Name) == "a mission win") {
                    const game::Mission& mission =
                        *g.Levels().GetCityWithId(0)->MissionGroups[0]->Missions[0];
                    op.Arrive(g);
                    op.Act(g);
                    const State replay = State::Of(g);
                    const int pay = mission.ReplayReward->Coin + game::PlayScreenController::HeadShotBonus;
                    EXPECT_EQ(replay.Coins, after.Coins + pay) << "the replay pays its reward once";
                    EXPECT_EQ(replay.Diamonds, after.Diamonds + game::PlayScreenController::WinDiamonds);
                    EXPECT_EQ(replay.Progress, after.Progress);
                    consistent = consistent && replay.Coins == after.Coins + pay;
                }
            } else {
                ADD_FAILURE() << "a mix of before and after:\n  now    " << now.Text() << "\n  before "
                              << before.Text() << "\n  after  " << after.Text();
            }
        }
        Application::Reset();
        if (!intact || !consistent) ++tally.Violations;
        (void)violationsBefore;
    }

    // The state before (as every child writes it) and after (from a run without a kill) of an operation,
    // and the points and time it takes.
    struct Reference {
        State Before, After;
        int Points = 0;
        long Micros = 0;
        int LastCommitFrom = 1;
    };
    std::optional<Reference> Measure(const Operation& op) {
        const Outcome whole = Run(op, 0);
        if (whole.Killed || whole.Points == 0) {
            ADD_FAILURE() << op.Name << ": the run without a kill made no write";
            return std::nullopt;
        }
        Reference r{ReadState(before_), ReadState(after_), whole.Points, whole.Micros, whole.LastCommitFrom};
        EXPECT_NE(r.Before, r.After) << op.Name << " changes nothing";
        return r;
    }
    static State ReadState(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return State::Read(text.str());
    }

    TempFolder folder_;
    std::filesystem::path seed_ = folder_.Path() / "seed.sqlite3";
    std::filesystem::path file_ = folder_.Path() / "prefs.sqlite3";
    std::filesystem::path before_ = folder_.Path() / "before.txt";
    std::filesystem::path after_ = folder_.Path() / "after.txt";
};

// Every write point of every operation, in order: the test CI runs.
TEST_F(ProgressKillTest, KilledAtEveryWritePointOfAnOperationTheStateIsWhollyBeforeOrAfterIt) {
    Tally total;
    for (const Operation& op : Operations()) {
        const std::optional<Reference> ref = Measure(op);
        if (!ref) continue;
        Tally tally;
        for (int point = 1; point <= ref->Points + 1; ++point) {
            // The point past the last one is never reached: the operation runs to its end. (A run may make
            // a point or two more or fewer than the measured one: the header of a log begun anew after
            // the checkpointer's last pass.)
            Run(op, point);
            EXPECT_EQ(ReadState(before_), ref->Before) << op.Name << ": the children arrive alike";
            Check(op, ref->Before, ref->After, "killed at write point " + std::to_string(point), tally, point,
                  ref->LastCommitFrom);
        }
        std::printf("kill test: %s: %d write points, the last commit from point %d; %s\n", op.Name,
                    ref->Points, ref->LastCommitFrom, tally.Text().c_str());
        EXPECT_GT(tally.Before, 0) << op.Name;
        EXPECT_GT(tally.After, 0) << op.Name;
        total.Add(tally);
    }
    std::printf("kill test: all: %s\n", total.Text().c_str());
    EXPECT_EQ(total.Violations, 0);
}

// Kills at random write points and at random moments (SIGKILL from outside, any thread, a checkpoint
// included), spread over the operations. A few by default; LONGSHOT_KILL_RUNS sets how many.
TEST_F(ProgressKillTest, KilledAtRandomPointsAndMomentsTheStateIsWhollyBeforeOrAfter) {
    int runs = 10;
    if (const char* text = std::getenv("LONGSHOT_KILL_RUNS"); text && *text) runs = std::atoi(text);
    const unsigned seed = testing_prefs::KillSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<Reference> refs;
    for (const Operation& op : Operations()) {
        const std::optional<Reference> ref = Measure(op);
        ASSERT_TRUE(ref) << op.Name;
        refs.push_back(*ref);
    }
    Tally atPoints, atMoments;
    for (int run = 0; run < runs; ++run) {
        const size_t which = std::uniform_int_distribution<size_t>(0, refs.size() - 1)(random);
        const Operation& op = Operations()[which];
        const Reference& ref = refs[which];
        if (run % 2 == 0) {
            const int point = std::uniform_int_distribution<int>(1, ref.Points + 1)(random);
            Run(op, point);
            Check(op, ref.Before, ref.After,
                  "run " + std::to_string(run) + ", write point " + std::to_string(point), atPoints, point,
                  ref.LastCommitFrom);
        } else {
            // From the operation's start to a little past its end, so that both ends are reached too.
            const long micros =
                std::uniform_int_distribution<long>(0, ref.Micros + ref.Micros / 8 + 100)(random);
            Run(op, 0, micros);
            Check(op, ref.Before, ref.After,
                  "run " + std::to_string(run) + ", SIGKILL after " + std::to_string(micros) + " us",
                  atMoments);
        }
    }
    Tally total = atPoints;
    total.Add(atMoments);
    std::printf("kill run: at write points: %s\n", atPoints.Text().c_str());
    std::printf("kill run: at random moments: %s\n", atMoments.Text().c_str());
    std::printf("kill run: all: %s\n", total.Text().c_str());
    EXPECT_EQ(total.Violations, 0);
}

} // namespace
} // namespace content
