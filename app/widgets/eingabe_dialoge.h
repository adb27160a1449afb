#pragma once
// The editor's two small prompts: a number and a text. Each opens modally
// with open() over the window of `kontext` and answers through its future.

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace velmor::eingabe_dialoge {

struct ZahlFrage {
    QString titel;        // translated
    QString erklaerung;   // translated, under the field
    QString praefix;      // shown inside the field, before the number
    QString suffix;       // after it
    QString vorgabe;
};

// A number: the typed text trimmed, "," read as ".", parsed; none when
// cancelled, when it does not parse, or for infinity and not-a-number.
// Element keys: "zahl_dialog", "zahl_eingabe", "zahl_ok", "zahl_abbrechen".
QFuture<std::optional<double>> zahlErfragen(QWidget* kontext, const ZahlFrage& frage);

// The number a typed text gives, by the same rule.
std::optional<double> zahlAusText(const QString& text);

// A text, exactly as typed (Enter starts a new line); none when cancelled.
// Element keys: "text_dialog", "text_eingabe", "text_ok", "text_abbrechen".
QFuture<std::optional<QString>> textErfragen(QWidget* kontext, const QString& titel, const QString& vorgabe = {});
// The same dialog for a text of one line, such as a title: Enter confirms,
// line breaks that come in by pasting become spaces.
QFuture<std::optional<QString>> zeileErfragen(QWidget* kontext, const QString& titel, const QString& vorgabe = {});

}  // namespace velmor::eingabe_dialoge
