// The advertising configuration record: the app's token and names and every ad identifier, as strings.
// The fields start with the deployment's values (set where the object is built) and the configuration
// server's answer overwrites them. At the very first run of an installation it reports the installation
// to the server, once: the flag is set when the report starts, so a failed report is never repeated.
#pragma once

#include "engine/core/Engine.h"

#include <string>

namespace game {

class ServerDataManager : public engine::Behaviour {
public:
    static inline engine::Ref<ServerDataManager> Instance; // set at creation
    static constexpr const char* FirstTimeKey = "FirstTime";
    // Where the installation report goes, after the configuration server's base address.
    static constexpr const char* ReportFunction = "adddetails";

    // state: the advertising configuration as the configuration server last sent it (field by field, see
    // the .cpp for the JSON names); network ids and addresses as text, empty until a response arrives.
    std::string TokenNum, GameName, PkgName, FBInt, FBVdo, AdmobAppId;
    std::string AdmobIntId1, AdmobIntId2, AdmobIntId3, AdmobIntId4, AdmobIntId5;
    std::string AdmobVideoId1, AdmobVideoId2, AdmobVideoId3, AdmobVideoId4, AdmobVideoId5;
    std::string AdxInt1, AdxInt2, AdxInt3, AdxInt4, AdxInt5;
    std::string Adxvdo1, Adxvdo2, Adxvdo3, Adxvdo4, Adxvdo5;
    std::string IronSourceAppkey, EngineAppID, EngineIntID, EngineVideoID, ApplovinAppID, ApplovinInt,
        ApplovinVdo, WebURL;

    // Creation: Instance.
    void OnCreate() override;
    // Instance again; at the installation's first run: FirstTimeKey set to 1 and the report started.
    void OnStart() override;

    // The field a server key overwrites, or null for a key that feeds none.
    std::string* FieldForKey(std::string_view key);
    // Every field by its own name (the deployment settings use these names), or null.
    std::string* FieldNamed(std::string_view name);

private:
    engine::Routine Upload();
};

} // namespace game
