#pragma once
// Translation of the interface texts. Every user-visible text stands in the
// code as its German wording and passes through sprache::tr. Inside classes
// derived from QObject always write sprache::tr, never a bare tr: the bare
// name would find QObject::tr, which knows none of our tables.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace velmor {

class Sprache {
public:
    // The active language code, always one of the seven codes.
    static QString aktiv();
    // "." for English, "," for every other language.
    static QString dezimalzeichen();
    // True when the legal texts are shown in English: for every active
    // language but German.
    static bool rechtstexteEnglisch();

    // The chosen code (setting `sprache`); the empty text or none means the
    // device language. One for the whole process, read safely from any
    // thread: texts built by workers come out in the interface's language.
    static void setzeGewaehlt(const std::optional<QString>& code);
    static std::optional<QString> gewaehlt();
    // Reads the tables the active language needs (its own, and English for
    // what it lacks) on a worker thread, so that the program's first texts
    // find them read while the window is still being set up; a text asked
    // for meanwhile waits for the read instead of reading itself.
    static void tabellenVorbereiten();

    // The device language as the toolkit reports it; tests replace it.
    static QString geraeteCode();
    static void setzeGeraeteCodeFuerTests(const std::optional<QString>& code);
};

namespace sprache {

// The seven interface languages, code and own name, in their fixed order.
const QList<QPair<QString, QString>>& sprachNamen();
bool unterstuetzt(const QString& code);

// Looks the German text up in the active language's table (then English,
// then keeps the German) and fills {0}, {1}, … with the arguments.
QString tr(const QString& text, const QVariantList& argumente = {});
// Fills {0}, {1}, … with the arguments as tr does, without translating.
QString einsetzen(QString text, const QVariantList& argumente);

// The value with exactly `nachkommastellen` decimals, rounded half away
// from zero, with the active language's decimal sign.
QString zahlText(int nachkommastellen, double wert);

// Translation of one German text into one language code, without fallback;
// none when the table of that language has no entry.
std::optional<QString> eintrag(const QString& code, const QString& text);

// Codes of the six tables in their order: en, es, fr, it, pt, tr.
const QStringList& tabellenCodes();

}  // namespace sprache
}  // namespace velmor
