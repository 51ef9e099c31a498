// Shared by the engine core tests: a journal of what happened, in order, and a probe behaviour that
// writes every lifecycle call into it.
#pragma once

#include "engine/core/Engine.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace engine::testing_core {

// Lines in the order they were written.
class Journal {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    // Lines that end with ":" + hook, e.g. Only("Create").
    std::vector<std::string> Only(std::string_view hook) const {
        std::vector<std::string> out;
        std::string suffix = ":" + std::string(hook);
        for (auto& l : lines_)
            if (l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(l);
        return out;
    }

    std::vector<std::string> StartingWith(std::string_view prefix) const {
        std::vector<std::string> out;
        for (auto& l : lines_)
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }
    std::vector<std::string> Containing(std::string_view text) const {
        std::vector<std::string> out;
        for (auto& l : lines_)
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }

private:
    std::vector<std::string> lines_;
};

// Writes "<label>:Create", ":Start", ":Update", ":Destroy", ":Pause", ":Quit" to the journal, then runs
// the matching action if the test gave one.
class Probe : public Behaviour {
public:
    Probe(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    std::function<void(Probe&)> OnCreateDo, OnStartDo, OnUpdateDo, OnDestroyDo;
    int Updates = 0;
    int Setting = 0; // a field a builder fills in
    const std::string& Label() const { return label_; }
    void Note(std::string_view what) { journal_.Add(label_ + ":" + std::string(what)); }

    void OnCreate() override { Run("Create", OnCreateDo); }
    void OnStart() override { Run("Start", OnStartDo); }
    void OnUpdate() override {
        ++Updates;
        Run("Update", OnUpdateDo);
    }
    void OnDestroy() override { Run("Destroy", OnDestroyDo); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }

private:
    void Run(std::string_view hook, const std::function<void(Probe&)>& action) {
        Note(hook);
        // A copy, so an action may replace or clear itself while it runs.
        if (std::function<void(Probe&)> run = action) run(*this);
    }
    Journal& journal_;
    std::string label_;
};

// A renderer that notes each frame it is asked to draw.
class RenderProbe : public FrameRenderer {
public:
    explicit RenderProbe(Journal& journal) : journal_(journal) {}
    std::function<void(Engine&)> OnRender;
    void Render(Engine& engine) override {
        journal_.Add("render");
        if (OnRender) OnRender(engine);
    }

private:
    Journal& journal_;
};

// An engine, a journal and shortcuts for building probe objects.
class EngineTest : public ::testing::Test {
protected:
    static constexpr double Frame = 1.0 / 60.0;

    // A root object (or child) with one probe labelled like the object.
    Probe* MakeProbe(const std::string& name, GameObject* parent = nullptr) {
        GameObject* o = engine_.CreateObject(name, parent);
        return o->AddComponent<Probe>(journal_, name);
    }
    Probe* AddProbe(GameObject* o, const std::string& label) {
        return o->AddComponent<Probe>(journal_, label);
    }

    Journal journal_; // outlives the engine, whose shutdown still notes into it
    Engine engine_;
};

} // namespace engine::testing_core
