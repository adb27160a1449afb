#pragma once
// Dialogs of the page tools that cut or resize pages. Each opens modal with
// open() and answers through its future: the chosen values, or none when
// cancelled.

#include "data/formular/formular.h"
#include "data/schwaerzen/schwaerzen_muster.h"
#include "kern/datei_daten.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

struct AufteilWahl {
    bool entfernen = false;
    int spalten = 2;
    int zeilen = 1;
    bool operator==(const AufteilWahl&) const = default;
};

// A target size offered for normalising: label, width and height in points
// of the shown page.
struct NormalGroesse {
    QString name;
    double breite = 0;
    double hoehe = 0;
};

struct NormalWahl {
    double breite = 0;
    double hoehe = 0;
    bool lageBeibehalten = true;
    bool operator==(const NormalWahl&) const = default;
};

// A bookmark on every `abstand`-th page (1 … 10000), titled by `vorlage`
// with "{seite}" for the page number; replacing the existing ones or not.
struct NteSeiteWahl {
    int abstand = 1;
    bool ersetzen = false;
    QString vorlage;
    bool operator==(const NteSeiteWahl&) const = default;
};

// What the pattern search for redaction is to find.
struct MusterWahl {
    // Trimmed.
    QString begriff;
    // In the order the kinds were ticked.
    QList<SchwaerzMuster> muster;
    bool regulaer = false;
};

// What the code picture dialog answers: the kind and the trimmed content.
struct CodeWahl {
    CodeArt art = CodeArt::qr;
    QString daten;
    bool operator==(const CodeWahl&) const = default;
};

// What the overlay dialog answers: the chosen PDF, fit to the page size,
// only the marked pages, in front of the content, and which source page
// goes where ("erste", "gleiche" or "wiederholen").
struct UeberlagernWahl {
    DateiDaten datei;
    bool einpassen = true;
    bool nurMarkierte = false;
    bool vorne = true;
    QString zuordnung = QStringLiteral("erste");
    bool operator==(const UeberlagernWahl&) const = default;
};

namespace schuetzen_dialoge {

// "QR-Code oder Barcode einfügen": the kind ("code_art", QR preset) and
// the content ("code_daten", prefilled with `vorgabe`); "Einfügen"
// ("code_ok") does nothing while the content is blank. Whether the content
// can be encoded is the caller's test.
QFuture<std::optional<CodeWahl>> codeDialog(QWidget* kontext, const QString& vorgabe);

// "Tab-Reihenfolge der Felder": rows ("tabs_R"), columns ("tabs_C"),
// document structure ("tabs_S") or not set ("tabs_keine", the empty code);
// choosing one answers its code, dismissing none. The current code is
// marked (none counts as the empty code).
QFuture<std::optional<QString>> tabReihenfolgeDialog(QWidget* kontext, const std::optional<QString>& aktuell);

// "Seiten aufteilen": four grids (left and right, top and bottom, quarters,
// three columns) and whether to remove the content outside each piece.
// `seiten` only shows in the text. The removal box starts ticked when
// `entfernenMoeglich`, else it stays off and cannot be ticked. Element
// keys: aufteilen_0 … aufteilen_3, aufteilen_entfernen, aufteilen_ok.
QFuture<std::optional<AufteilWahl>> aufteilenDialog(QWidget* kontext, int seiten, bool entfernenMoeglich);

// "Seiten normalisieren": one choice per size (the first selected), each
// with its size in millimetres, and whether pages keep their orientation.
// Element keys: normalisieren_0 …, normalisieren_lage, normalisieren_ok.
QFuture<std::optional<NormalWahl>> normalisierenDialog(QWidget* kontext, const QList<NormalGroesse>& groessen);

// "Lesezeichen für jede n-te Seite": the interval (a whole number from 1 to
// 10000, else the dialog stays open and says so), the title template (blank
// gives "{seite}") and whether to replace the existing bookmarks. Element
// keys: jede_nte_abstand, jede_nte_fehler, jede_nte_vorlage,
// jede_nte_ersetzen, jede_nte_ok.
QFuture<std::optional<NteSeiteWahl>> lesezeichenJedeNteDialog(QWidget* kontext);

// "Suchen und schwärzen": which personal data to find and mark for
// redaction, an own term and whether it is a regular expression. Element
// keys: muster_dialog, muster_ + kind name (muster_email, …),
// muster_begriff, muster_regulaer, muster_fehler, muster_ok,
// muster_abbrechen. An empty choice, or an expression that does not
// compile, shows its error and keeps the dialog open.
QFuture<std::optional<MusterWahl>> musterSchwaerzenDialog(QWidget* kontext);

// "Seiten überlagern": the PDF to lay over the pages (ueberlagern_datei,
// through the PDF picker; a new choice replaces the last, a cancelled
// picker keeps it), in front of or behind the content (ueberlagern_lage),
// which page goes where (ueberlagern_zuordnung), fitting to the page size
// (ueberlagern_einpassen, on) and, only when `markierteSeiten`, "Nur
// markierte Seiten" (ueberlagern_markierte, on). "Überlagern"
// (ueberlagern_ok) stays disabled until a file is chosen.
QFuture<std::optional<UeberlagernWahl>> ueberlagernDialog(QWidget* kontext, bool markierteSeiten);

// "210 × 297 mm" for points.
QString millimeterText(double breite, double hoehe);

}  // namespace schuetzen_dialoge
}  // namespace velmor
