#pragma once
// Link targets of own link annotations as typed by a user, normalised to
// the forms the writers and the link handler understand.

#include <QString>
#include <optional>

namespace velmor::kommentar_export {

// The text trimmed; empty → none; 1 to 5 digits → "seite:" and the number;
// a text beginning with "http:", "https:" or "mailto:" (any case) stays as
// it is; an e-mail address gets "mailto:" in front; anything else gets
// "https://" in front.
std::optional<QString> linkZielAus(const QString& text);

}  // namespace velmor::kommentar_export
