// Shared by the UI tests: an engine with the UI system on a screen at the canvas's reference size (so a
// canvas unit is a pixel), builders for the widgets, and fingers that press them.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include <gtest/gtest.h>
#include <string>

namespace engine::testing_ui {

class UiTest : public ::testing::Test {
protected:
    static constexpr double Frame = 1.0 / 60.0;

    UiTest() {
        ui_ = engine_.AddSystem<UiSystem>();
        engine_.Input().SetScreenSize({1280, 720});
    }

    GameObject* MakeCanvas(int sortOrder = 0, std::string name = "Canvas") {
        GameObject* o = engine_.CreateObject(std::move(name));
        o->AddComponent<RectTransform>();
        auto* canvas = o->AddComponent<Canvas>();
        canvas->ReferenceResolution = {1280, 720};
        canvas->SortOrder = sortOrder;
        return o;
    }

    // A UI object at a point of its parent, `position` being where its centre goes from that point.
    GameObject* MakeRect(GameObject* parent, std::string name, Vec2 position, Vec2 size,
                         Vec2 anchor = {0.5f, 0.5f}) {
        GameObject* o = engine_.CreateObject(std::move(name), parent);
        o->AddComponent<RectTransform>()->SetAnchored(anchor, position, size);
        return o;
    }

    Image* AddImage(GameObject* o, Vec4 color = {1, 1, 1, 1}) {
        auto* image = o->AddComponent<Image>();
        image->Color = color;
        return image;
    }

    // A button with a rectangle image as its target graphic.
    Button* MakeButton(GameObject* parent, std::string name, Vec2 position, Vec2 size = {200, 80}) {
        GameObject* o = MakeRect(parent, std::move(name), position, size);
        auto* button = o->AddComponent<Button>();
        button->TargetGraphic = AddImage(o);
        return button;
    }

    Text* AddLabel(GameObject* parent, std::string text, float fontSize = 24) {
        GameObject* o = engine_.CreateObject("Text", parent);
        o->AddComponent<RectTransform>()->Stretch();
        auto* label = o->AddComponent<Text>();
        label->SetText(std::move(text));
        label->FontSize = fontSize;
        return label;
    }

    // Screen pixel of a point of a laid-out object's rectangle, in fractions of it (centre by default).
    static Vec2 PointOf(const GameObject* o, Vec2 fraction = {0.5f, 0.5f}) {
        const UiRect& r = o->GetComponent<RectTransform>()->ScreenRect();
        return {r.X + r.Width * fraction.x, r.Y + r.Height * fraction.y};
    }

    void Step() { engine_.Step(Frame); }
    void Down(Vec2 pixel, int finger = 0) {
        engine_.Input().Queue({RawInputEvent::Type::FingerDown, finger, pixel});
    }
    void Move(Vec2 pixel, int finger = 0) {
        engine_.Input().Queue({RawInputEvent::Type::FingerMove, finger, pixel});
    }
    void Up(Vec2 pixel, int finger = 0) {
        engine_.Input().Queue({RawInputEvent::Type::FingerUp, finger, pixel});
    }
    // Press and release at one point, and the frames for the UI to see both.
    void Tap(Vec2 pixel) {
        Down(pixel);
        Up(pixel);
        Step();
        Step();
    }
    void Type(std::string text) {
        RawInputEvent e{RawInputEvent::Type::Text};
        e.Text = std::move(text);
        engine_.Input().Queue(e);
    }
    void PressKey(Key key) {
        engine_.Input().Queue({RawInputEvent::Type::KeyDown, 0, {}, key});
        engine_.Input().Queue({RawInputEvent::Type::KeyUp, 0, {}, key});
    }

    Engine engine_;
    UiSystem* ui_ = nullptr;
};

} // namespace engine::testing_ui
