#pragma once
// The dialogs of the page commands that change the size or the visible area
// of pages. They only ask; the editor runs the operation on the pages the
// user chose (every page with `alle`, else its target pages).

#include "data/anmerkungen/bild_stempel.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/signieren/signatur_speicher.h"
#include "widgets/digitale_id_dialog.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace velmor {

// A new page size in millimetres of the shown page; the content is scaled
// to fit with `skalieren`, else kept at its size and placed by the
// alignment (x: 0 left … 1 right, y: 0 bottom … 1 top).
struct GroessenWahl {
    bool alle = false;
    double ausrichtungX = 0.5;
    double ausrichtungY = 0.5;
    double breiteMm = 0;
    double hoeheMm = 0;
    bool skalieren = true;
    bool operator==(const GroessenWahl&) const = default;
};

// Margins in millimetres as seen on the shown page, or (`automatisch`) the
// white border found around the drawn content.
struct ZuschnittWahl {
    bool alle = false;
    bool automatisch = false;
    double links = 0;
    double oben = 0;
    double rechts = 0;
    double unten = 0;
    bool operator==(const ZuschnittWahl&) const = default;
};

// A signing certificate of the system's certificate store.
struct SpeicherZertifikat {
    QString aussteller;
    QString fingerabdruck;
    QString gueltigBis;
    QString name;
};

// What the signing dialog answers. A key file or own ID signs with `pfx`
// and `kennwort` (then `fingerabdruck` and `zertName` are none and
// `aussteller` empty); a store certificate by its fingerprint.
struct SignierenWahl {
    QString aussteller;
    std::optional<QString> fingerabdruck;
    // Reason, password and location as typed, untrimmed.
    QString grund;
    QString kennwort;
    QString ort;
    bool pades = true;
    std::optional<QByteArray> pfx;
    bool sichtbar = true;
    // With the displayed name and extra text from their fields.
    SignaturStil stil;
    // The trimmed service address, empty without a timestamp.
    QString zeitstempel;
    std::optional<QString> zertName;
    bool zertifizieren = false;
    // What the dialog needs to show the same choice again: the key file's
    // name as listed, the own ID's path and the chosen profile's title.
    QString dateiName;
    std::optional<QString> idPfad;
    std::optional<QString> profilTitel;
};

// What the signing dialog is given besides its parent.
struct SignierenEingaben {
    QList<SpeicherZertifikat> zertifikate;
    QList<DigitaleIdEintrag> ids;
    // Makes a new own ID over the given window; none when cancelled.
    std::function<QFuture<std::optional<ErstellteId>>(QWidget*)> idErstellen;
    QList<SignaturProfil> profile;
    // Stores the whole profile list; throws on failure (the dialog then
    // tells the user and keeps its list).
    std::function<void(const QList<SignaturProfil>&)> profileSpeichern;
    UnterschriftenSpeicher unterschriften;
    std::optional<LetzteSignatur> letzte;
    // The document carries a signature already: certifying is not offered.
    bool schonSigniert = false;
    // The answer of an attempt whose signing failed and why: the dialog
    // opens with that answer again, the reason above it.
    std::optional<SignierenWahl> vorher;
    QString fehler;
};

namespace werkzeug_dialoge {

// "Seitengröße ändern": a paper format (A5 … A0, Letter, Legal or "Eigene")
// upright or across, width and height fields, scaling, the content's place
// and "Alle Seiten (sonst `umfang`)". Opens with A3 in the orientation of
// the current page. Confirming with a size under 10 mm or a field that is
// no number keeps the dialog open. Element keys: groesse_format,
// groesse_hoch, groesse_quer, groesse_ + the field's label (groesse_Breite,
// groesse_Höhe in German), groesse_skalieren, groesse_lage_0 … 3,
// groesse_alle, groesse_ok.
QFuture<std::optional<GroessenWahl>> groesseDialog(QWidget* kontext, const QString& umfang, double breiteMm,
                                                   double hoeheMm);

// "Seiten zuschneiden": cut margins (four fields, 10 mm at start) or remove
// the white border automatically, and "Alle Seiten (sonst `umfang`)". A
// field that holds no number counts as 0. Element keys: zuschnitt_raender,
// zuschnitt_auto, zuschnitt_links, zuschnitt_oben, zuschnitt_rechts,
// zuschnitt_unten, zuschnitt_alle, zuschnitt_ok.
QFuture<std::optional<ZuschnittWahl>> zuschnittDialog(QWidget* kontext, const QString& umfang);

// "Seitenübergänge": one choice per style of `uebergangStile` (keys
// uebergang_ + style), the current one selected, and while it is not "R"
// the duration, 0.2 to 3 s in steps of 0.2 (uebergang_dauer). Only "OK"
// (uebergang_ok) answers. `start`: the stored transition, else "R" for
// 1 s.
QFuture<std::optional<Seitenuebergang>> uebergangDialog(QWidget* kontext, const std::optional<Seitenuebergang>& start);

// The transition styles in the order the dialog offers them; "R" is none.
inline const QStringList uebergangStile{"R", "Fade", "Dissolve", "Push", "Wipe", "Split", "Box"};
// A style's name, translated; empty for a style not in the list.
QString uebergangName(const QString& stil);

// "Dateianhänge": the attachments `liste` gives (asked anew at every
// rebuild), each with its size, the page of its comment and its
// description; save (anhang_speichern_ + row) and, for the document's own
// files, remove (anhang_loeschen_ + row) go through the callbacks, as does
// "Datei anhängen …" (anhang_hinzufuegen). Completes when it closes.
QFuture<void> anhaengeDialog(QWidget* kontext, std::function<QList<AnhangPtr>()> liste,
                             std::function<void(const AnhangPtr&)> entfernen, std::function<QFuture<void>()> hinzufuegen,
                             std::function<QFuture<void>(const AnhangPtr&)> speichern);
// A byte count for display: 512 B, 2 KB, 1,5 MB.
QString _groesseText(qint64 bytes);

// A typed length: trimmed, "," read as "."; none when it is no finite
// number.
std::optional<double> _mm(const QString& text);
// A length for display: one decimal in the language's format when it lies
// 0.05 or more from a whole number, else the whole number.
QString _mmText(double mm);

// "Digital signieren": the certificate (store certificates, own IDs, a
// chosen .pfx/.p12 file, "Digitale ID erstellen …"), its password, reason
// and location, PAdES, certification, a timestamp service and, for a
// visible signature, the stamp's look with profiles and a live preview.
// Certification and visibility open off and on every time; PAdES, the
// service and the look come from the last settings. Saving or deleting a
// profile stores the list at once. Element keys: zertifikat_ + the row's
// value (a fingerprint, "#id:" + path, "#pfx"), pfx_waehlen, id_neu,
// pfx_kennwort, signatur_grund_text, signatur_ort_text, signatur_pades,
// signatur_zertifizieren, signatur_zeitstempel, signatur_dienst,
// signatur_dienste, signatur_sichtbar, signatur_profil,
// signatur_profil_speichern, signatur_profil_loeschen, signatur_name,
// signatur_zusatz, signatur_grafik_ + graphic, signatur_andere_unterschrift,
// signatur_anderes_bild, signatur_ + flag (beschriftung, datum, grund, ort,
// aussteller), signatur_vorschau, signieren_ok. None when cancelled.
QFuture<std::optional<SignierenWahl>> signierenDialog(QWidget* kontext, SignierenEingaben eingaben);

// The public RFC 3161 services the dialog offers; the first is the default.
extern const QStringList zeitstempelDienste;

// "Als Profil speichern": the title (signatur_profil_titel, prefilled with
// `vorschlag`); "Speichern" (signatur_profil_titel_ok) or Enter answers it
// trimmed, and only when it is not blank.
QFuture<std::optional<QString>> _profilTitelErfragen(QWidget* kontext, const QString& vorschlag);

}  // namespace werkzeug_dialoge
}  // namespace velmor
