#pragma once
// The dialogs of the page tools for scanned documents: preparing scans,
// deskewing, and confirming the deletion of blank pages. Each opens modal,
// only asks, and answers through its future; cancelling gives none.

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

// The chosen preparation ("kontrast", "sw", "grau" or "umkehren") and
// whether every page is to be prepared instead of the current one.
struct AufbereitenWahl {
    QString art;
    bool alle = false;

    bool operator==(const AufbereitenWahl&) const = default;
};

namespace seitenwerkzeug_dialoge {

// The preparations in the order offered: key and German text.
struct Aufbereitung {
    const char* schluessel;
    const char* text;
};
inline constexpr Aufbereitung aufbereitungen[] = {{"kontrast", "Papier aufhellen, Schrift kräftiger"},
                                                  {"sw", "Schwarzweiß"},
                                                  {"grau", "Graustufen"},
                                                  {"umkehren", "Farben umkehren"}};

// "Scans aufbereiten": one radio button per preparation (aufbereiten_<key>,
// "kontrast" at start) and, only when nothing is marked, "Alle Seiten
// statt nur der aktuellen" (aufbereiten_alle, off). aufbereiten_ok.
QFuture<std::optional<AufbereitenWahl>> aufbereitenDialog(QWidget* kontext, bool markiert);

// "Scans gerade richten": with `ocrVorhanden` the box "Danach Text
// erkennen (OCR)" (gerade_ocr, on at start); gerade_ok checks the marked
// pages or all of them. The answer: whether text is to be recognised.
QFuture<std::optional<bool>> geradeDialog(QWidget* kontext, bool markiert, bool ocrVorhanden);

// "Leere Seiten löschen" naming the blank pages (0-based, ascending);
// true only for "Löschen" (leere_ok).
QFuture<bool> leereDialog(QWidget* kontext, const QList<int>& seiten);

}  // namespace seitenwerkzeug_dialoge
}  // namespace velmor
