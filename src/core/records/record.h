#pragma once
// One Darta or Chalani record: an ordered JSON object, so that member order
// and keys the client does not know survive every path.

#include <nlohmann/json.hpp>

using Record = nlohmann::ordered_json;
