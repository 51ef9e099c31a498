// Base of behaviours that exist once: Instance finds or makes the one instance; a later duplicate
// destroys its own object when it is created.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/TypeName.h"

namespace game {

template <class T>
class Singleton : public engine::Behaviour {
public:
    // The stored instance; when there is none (never set, or its object destroyed) an active T among the
    // loaded objects, else a new object named after T with a T added. The result is stored.
    static T* Instance() {
        if (T* stored = instance.Get()) return stored;
        T* found = engine::FindObjectOfType<T>();
        if (!found) {
            engine::GameObject* object = engine::Engine::Current().CreateObject(engine::TypeName<T>());
            found = object->AddComponent<T>();
        }
        instance = found;
        return found;
    }

    // Creation step: a second T destroys its own object; otherwise this one becomes the instance.
    // A derived type may replace it with its own.
    void OnCreate() override {
        T* stored = instance.Get();
        if (stored && stored != static_cast<T*>(this)) {
            engine::Destroy(Object());
            return;
        }
        instance = static_cast<T*>(this);
    }

protected:
    static inline engine::Ref<T> instance;
};

} // namespace game
