#pragma once
// Spell checking of text fields through Hunspell: one checker per language
// tag for the process, misspelled words underlined while the user types,
// and the suggestions for the word at the cursor in front of the field's
// context menu. Checking runs on a worker; suggestions, which are slow,
// are asked only for the one word when the menu opens.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace velmor {

// A misspelled word, or a word repeated at once. Positions in UTF-16 code
// units; a repetition covers the blank before it as well, so that its one
// empty suggestion removes it cleanly.
struct Rechtschreibfehler {
    int start = 0;
    int laenge = 0;
    bool wiederholung = false;
    bool operator==(const Rechtschreibfehler&) const = default;
};

// The checker of one language; safe to use from several threads.
class Rechtschreibpruefer {
public:
    virtual ~Rechtschreibpruefer() = default;
    virtual const QString& tag() const = 0;
    // The errors of the text in text order; stops early (with what it
    // found) once `abbruch` is set.
    virtual QList<Rechtschreibfehler> pruefen(const QString& text, const std::atomic_bool* abbruch = nullptr) = 0;
    // At most 5 suggestions for a word.
    virtual QStringList vorschlaege(const QString& wort) = 0;
};

namespace rechtschreibung {

// The language tag a field of the interface language checks with: with a
// country, language-COUNTRY; else de-DE, en-US, es-ES, fr-FR, it-IT, pt-PT,
// tr-TR, and any other code alone.
QString tagFuer(const QString& sprache, const QString& land = {});

// The checker for the tag, else the one for de-DE, else none. Made once per
// tag for the process, a failure included.
std::shared_ptr<Rechtschreibpruefer> pruefer(const QString& tag);

// The suggestions offered for an error: at most 5; a repetition has the
// one empty text (shown as "—").
QStringList vorschlaegeFuer(Rechtschreibpruefer& pruefer, const QString& text, const Rechtschreibfehler& fehler);

// Underlines misspelled words of the field and puts the suggestions in
// front of its context menu. The checker comes from the interface
// language; `tag` chooses another one.
void anschliessen(QTextEdit* feld, const QString& tag = {});
void anschliessen(QPlainTextEdit* feld, const QString& tag = {});

// The errors the field shows now (empty for a field not attached).
QList<Rechtschreibfehler> fehlerIn(QWidget* feld);

}  // namespace rechtschreibung
}  // namespace velmor
