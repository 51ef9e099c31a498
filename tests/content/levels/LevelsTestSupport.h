// Shared by the level tests: a small flat street of our own under the real street's name, and an engine
// that reads the source tree's resources.
#pragma once

#include "content/levels/Levels.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/geometry/Material.h"
#include "engine/geometry/Mesh.h"
#include "engine/geometry/MeshRenderer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace testing_levels {

inline constexpr const char* FakeStreetName = "Fake street";

// A flat grey ground, 40 by 200 units, under a root named FakeStreetName.
inline void RegisterFakeStreet(engine::Engine& e, const std::string& path = "Streets/0") {
    e.RegisterTemplate(path, [](engine::Engine& engine, engine::GameObject* parent) {
        engine::GameObject* root = engine.CreateObject(FakeStreetName, parent);
        engine::GameObject* ground = engine.CreateObject("Ground", root);
        auto mesh = std::make_shared<engine::Mesh>();
        mesh->Positions = {{-20, 0, -10}, {20, 0, -10}, {20, 0, 190}, {-20, 0, 190}};
        mesh->Indices = {0, 2, 1, 0, 3, 2};
        auto* renderer = ground->AddComponent<engine::MeshRenderer>();
        renderer->MeshData = mesh;
        renderer->MaterialData = std::make_shared<engine::Material>();
        return root;
    });
}

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = engine::Resources::Root();
        engine::Resources::SetRoot(LONGSHOT_SOURCE_DIR "/resources");
    }
    void TearDown() override {
        engine::Resources::ClearOverrides();
        engine::Resources::SetRoot(root_);
    }

private:
    std::filesystem::path root_;
};

} // namespace testing_levels
