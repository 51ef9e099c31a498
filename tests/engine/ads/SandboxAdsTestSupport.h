// Shared by the tests of the ad managers: what the sandbox's overlay says.
#pragma once

#include "engine/ads/SandboxAds.h"
#include "engine/ui/Widgets.h"

#include <string>
#include <vector>

namespace engine::testing_ads {

// Every text of the overlay that is up, one a line, or "" when no ad is up.
inline std::string OverlayTexts(const ads::SandboxAds& sandbox) {
    GameObject* overlay = sandbox.Overlay();
    if (!overlay) return "";
    std::string texts;
    std::vector<GameObject*> open{overlay};
    while (!open.empty()) {
        GameObject* o = open.back();
        open.pop_back();
        if (auto* t = o->GetComponent<Text>()) texts += t->GetText() + "\n";
        for (GameObject* c : o->Children())
            open.push_back(c);
    }
    return texts;
}

} // namespace engine::testing_ads
