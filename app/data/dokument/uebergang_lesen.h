#pragma once
// Reading the page transition a presentation shows.

#include "data/dokument/dokument_werkzeuge.h"

#include <optional>

namespace velmor::dokument_werkzeuge {

// The transition of the first page, written inline without nested
// dictionaries: style (default "R") and duration (default 1 s). None for
// style "R", a transition given by reference, and files the raw reader
// refuses.
std::optional<Seitenuebergang> seitenuebergangLesen(const QByteArray& pdf);

}  // namespace velmor::dokument_werkzeuge
