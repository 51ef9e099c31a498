#include "tests/game/gameplay/ShootingTestSupport.h"

#include <cmath>

namespace game::testing_gameplay {
namespace {

class BulletCam : public GameplayTest {
protected:
    // One frame of real time: fixed, so phases end on known frames.
    static constexpr double Dt = 0.02;

    // Steps until the sequence finishes (or `limit` frames), recording every frame.
    struct Sample {
        double Real; // real time since the bullet was fired
        int State;   // after the frame
        Vec3 Camera; // the bullet camera's position after it
        double Game; // game time after it
        float Scale;
    };
    std::vector<Sample> Run(int limit = 1000) {
        std::vector<Sample> frames;
        const double fired = e.Time().RealTime;
        for (int i = 0; i < limit && bullet->State != 3; ++i) {
            e.Step(Dt);
            frames.push_back({e.Time().RealTime - fired, bullet->State, bulletCam->Object()->Position(),
                              e.Time().GameTime, e.Time().Scale});
        }
        return frames;
    }
};

TEST_F(BulletCam, FiftyUnitsTakeTwoSecondsOfLaunchAndFiveOfFlightWithTheWorldFrozen) {
    MakeBulletCamera();
    const double game = e.Time().GameTime;
    bullet->FireBullet({0, 1, 0}, {0, 1, 50}, engine::Math::Identity());
    EXPECT_EQ(e.Time().Scale, 0.0f);
    EXPECT_TRUE(bulletCam->Enabled);
    EXPECT_TRUE(play->BulletCamActive) << "the play screen hands the view over";
    EXPECT_EQ(bullet->State, 1);
    EXPECT_FLOAT_EQ(bullet->StartToTargetTime, 5);
    EXPECT_LT(glm::distance(bullet->Bullet->Position(), Vec3(0, 1, -0.8f)), 1e-5f) << "behind the muzzle";
    EXPECT_LT(glm::distance(bulletCam->Object()->Position(), Vec3(-0.3f, 1, -1.15f)), 1e-5f);

    const std::vector<Sample> frames = Run();
    ASSERT_EQ(frames.back().State, 3);
    double launchEnd = -1;
    for (const Sample& f : frames)
        if (launchEnd < 0 && f.State == 2) launchEnd = f.Real;
    EXPECT_NEAR(launchEnd, 2, Dt + 1e-9) << "launch";
    EXPECT_NEAR(frames.back().Real - launchEnd, 5, Dt + 1e-9) << "flight";
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Game, game) << "game time stands still, frame " << i;
        EXPECT_EQ(frames[i].Scale, 0.0f);
    }
    EXPECT_EQ(frames.back().Scale, 1.0f) << "the world resumes";
    ASSERT_TRUE(bulletEnd.has_value()) << "the bullet is gone";
    EXPECT_LT(glm::distance(*bulletEnd, Vec3(0, 1, 50)), 1e-4f) << "at the hit point";

    // The camera follows the flight for its first 4.8 s, then holds still and watches the bullet go in.
    std::vector<Vec3> held, moving;
    for (const Sample& f : frames) {
        if (f.State != 2 && f.State != 3) continue;
        const double flight = f.Real - launchEnd;
        if (flight > 4.8 + Dt) held.push_back(f.Camera);
        if (flight > 4.0 && flight < 4.8 - Dt) moving.push_back(f.Camera);
    }
    ASSERT_GE(held.size(), 8u);
    for (const Vec3& c : held)
        EXPECT_EQ(c, held.front());
    ASSERT_GE(moving.size(), 2u);
    EXPECT_GT(moving.back().z, moving.front().z + 1);
    EXPECT_LT(held.front().z, 50);

    // The view goes back to the rig half a second of game time after the finish.
    EXPECT_TRUE(play->IsInvoking("BulletCamDeactivated"));
}

TEST_F(BulletCam, TheModelSpinsTwoDegreesAFrame) {
    MakeBulletCamera();
    bullet->FireBullet({0, 1, 0}, {0, 1, 50}, engine::Math::Identity());
    engine::GameObject* model = bullet->Model.Get();
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 10; ++i)
        e.Step(Dt);
    EXPECT_NEAR(model->LocalEulerAngles().z, 20, 1e-3f);
    for (int i = 0; i < 10; ++i)
        e.Step(Dt / 2);
    EXPECT_NEAR(model->LocalEulerAngles().z, 40, 1e-3f) << "per frame, whatever its length";
}

TEST_F(BulletCam, AFlightOfNoLengthEndsOnItsFirstFrameAtTheHitPoint) {
    // Start and hit point equal: a flight time of 0; and a first flight frame that takes no time at all.
    for (double firstFlightFrame : {Dt, 0.0}) {
        SCOPED_TRACE(firstFlightFrame);
        bulletEnd.reset();
        if (!bullet) MakeBulletCamera();
        bullet->FireBullet({3, 1, 2}, {3, 1, 2}, engine::Math::FromEuler(0, 90, 0));
        EXPECT_EQ(bullet->StartToTargetTime, 0);
        while (bullet->State == 1)
            e.Step(Dt);
        ASSERT_EQ(bullet->State, 2);
        e.Step(firstFlightFrame);
        EXPECT_EQ(bullet->State, 3);
        EXPECT_EQ(e.Time().Scale, 1.0f);
        ASSERT_TRUE(bulletEnd.has_value());
        EXPECT_LT(glm::distance(*bulletEnd, Vec3(3, 1, 2)), 1e-5f);
        const Vec3 cam = bulletCam->Object()->Position();
        EXPECT_TRUE(std::isfinite(cam.x) && std::isfinite(cam.y) && std::isfinite(cam.z));
    }
}

} // namespace
} // namespace game::testing_gameplay
