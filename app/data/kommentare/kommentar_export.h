#pragma once
// Comment exchange: what the editor writes out of and reads into the
// comments of a document. Here: the link target a user types.

#include <QString>
#include <optional>

namespace velmor::kommentar_export {

// The link target stored for a typed text: a page number of one to five
// digits becomes "seite:N" (leading zeros dropped), an address with the
// scheme http, https or mailto stays as typed, an e-mail address gets
// "mailto:" in front and anything else "https://". Blank input gives none.
std::optional<QString> linkZielAus(const QString& eingabe);

}  // namespace velmor::kommentar_export
