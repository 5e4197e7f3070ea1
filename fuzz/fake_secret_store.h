#pragma once
#include <map>
#include <string>

namespace bx::fuzz {
// Account → secret of the in-memory store that stands in for the Secret Service.
std::map<std::string, std::string>& fake_secrets();
}  // namespace bx::fuzz
