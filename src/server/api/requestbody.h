#pragma once
// A request's JSON body, read with the record rules' depth limit before any
// tree is built; a refusal is the answer to send.

#include "http/httpreply.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>

namespace requestbody {

using json = nlohmann::ordered_json;

// The body as a JSON object; otherwise nullopt and the 400 answer in `failure`
// (also for a body nested deeper than recordrules::kMaxDepth).
[[nodiscard]] std::optional<json> parseObject(const QByteArray &body, HttpReply *failure);
// A request's body the same way, after its Content-Type: anything but
// application/json is refused with 415, so that a web page (which may post
// text/plain or a form anywhere without asking) cannot reach a JSON route.
[[nodiscard]] std::optional<json> parseObject(const QByteArray &contentType, const QByteArray &body,
                                              HttpReply *failure);
} // namespace requestbody
