// Readable names of C++ types, without namespaces ("game::APIManager" reads "APIManager").
#pragma once

#include <string>
#include <typeinfo>

namespace engine {

std::string DemangledTypeName(const std::type_info& type);

template <class T>
std::string TypeName() {
    return DemangledTypeName(typeid(T));
}

} // namespace engine
