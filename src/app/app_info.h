#pragma once
#include <string>

#include "app/router.h"

namespace bx {

inline constexpr const char* kProductName = "Brindlex";
// From the project version in CMakeLists.txt, the one place it is written.
inline constexpr const char* kProductVersion = BX_VERSION;
// Service name of the credential-store items; the same text as the product name.
inline constexpr const char* kKeyringService = "Brindlex";
// The app's id: it names its data folders (local storage, the recovery files).
inline constexpr const char* kAppIdentifier = "org.brindlex.studio";

std::string get_app_info(const CommandCall& call);
std::string keyring_get_secret(const CommandCall& call);
std::string keyring_store_secret(const CommandCall& call);
std::string keyring_delete_secret(const CommandCall& call);

}  // namespace bx
