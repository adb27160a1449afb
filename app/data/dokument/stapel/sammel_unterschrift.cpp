#include "data/dokument/stapel/sammel_unterschrift.h"

#include "data/anmerkungen/anmerkungs_ablage.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/signieren/signaturen_finden.h"
#include "kern/fehler.h"
#include "plattform/zukunft_ablauf.h"

#include <QMap>
#include <algorithm>
#include <memory>

namespace velmor::sammel_unterschrift {

namespace {

QString fehlerText(std::exception_ptr fehler) {
    try {
        std::rethrow_exception(fehler);
    } catch (const Fehler& f) {
        return f.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

int viertel(int drehung) { return ((drehung % 4) + 4) % 4; }

// A point of a page of breite × hoehe in page space as the page shows with
// `drehung` clockwise quarter turns (y upwards): the inverse of
// seiten_werkzeuge::sichtbarZuInhalt.
PdfPunkt inhaltZuSichtbar(PdfPunkt p, double breite, double hoehe, int drehung) {
    switch (viertel(drehung)) {
    case 1: return {p.y, breite - p.x};
    case 2: return {breite - p.x, hoehe - p.y};
    case 3: return {hoehe - p.y, p.x};
    default: return p;
    }
}

std::pair<double, double> sichtbareGroesse(double breite, double hoehe, int drehung) {
    return viertel(drehung) % 2 ? std::pair{hoehe, breite} : std::pair{breite, hoehe};
}

// The annotation with its points moved by `wohin` and what it shows turned
// by `dazu` further quarter turns along with them.
template <typename Wohin>
AnmerkungPtr gedreht(const AnmerkungPtr& a, Wohin&& wohin, int dazu) {
    AnmerkungsFelder felder = *a;
    for (PdfPunkt& p : felder.punkte)
        p = wohin(p);
    felder.drehung = viertel(a->drehung + dazu);
    return Anmerkung::neu(std::move(felder));
}

// The annotations placed and the file saved; throws the reason it stays
// as it was.
QFuture<SpeicherErgebnis> unterschreiben(PdfBearbeitung& b, const SammelVorlage& vorlage, bool abflachen,
                                         SammelSeite wo) {
    const QList<int> seiten = sammelZielseiten(wo, vorlage.seite, b.seitenzahl());
    if (seiten.isEmpty())
        throw ZustandsFehler(QStringLiteral("PDF ohne Seiten"));
    // Placed as the pages show: a signature at the foot of an upright page
    // goes to the foot of a turned one and stands upright there.
    QList<AnmerkungPtr> gezeigt;
    for (const AnmerkungPtr& a : vorlage.anmerkungen)
        gezeigt << gedreht(
            a, [&](PdfPunkt p) { return inhaltZuSichtbar(p, vorlage.breite, vorlage.hoehe, vorlage.drehung); },
            -vorlage.drehung);
    const auto [quellBreite, quellHoehe] = sichtbareGroesse(vorlage.breite, vorlage.hoehe, vorlage.drehung);
    QMap<int, QList<AnmerkungPtr>> neu;
    for (int s : seiten) {
        const QuellSeite& seite = *b.eintraege()[s]->seite;
        const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(seite);
        const int drehung = seite.drehung();
        const auto [zielBreite, zielHoehe] = sichtbareGroesse(breite, hoehe, drehung);
        QList<AnmerkungPtr> aufSeite;
        for (const AnmerkungPtr& a : sammelAnpassen(gezeigt, zielBreite, zielHoehe, quellBreite, quellHoehe))
            aufSeite << gedreht(
                a, [&](PdfPunkt p) { return seiten_werkzeuge::sichtbarZuInhalt(p.x, p.y, breite, hoehe, drehung); },
                drehung);
        neu.insert(s, aufSeite);
    }
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(b, neu);
    // An update appended to the file keeps its certificate signatures
    // valid; writing the pages anew (or burning the annotations in) would
    // break them without the signer knowing, so such a file is not touched.
    if (!dokument_speichern::signaturNamen(b).isEmpty() && (abflachen || !dokument_speichern::speichernHaengtAn(b)))
        throw ZustandsFehler(QStringLiteral("Mit Zertifikat signiert; die Signatur würde ungültig"));
    return abflachen ? dokument_speichern::speichernAbgeflacht(b) : dokument_speichern::speichern(b);
}

zukunft::Ablauf<QByteArray> eineDatei(SammelDatei datei, SammelVorlage vorlage, bool abflachen, SammelSeite wo) {
    // No password is asked: a protected file fails to open and is reported.
    PasswortAbfrage keinPasswort = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
    QFuture<std::shared_ptr<PdfBearbeitung>> geoeffnet =
        dokument_laden::oeffnen(datei.daten, datei.name, std::move(keinPasswort));
    const std::shared_ptr<PdfBearbeitung> b = co_await zukunft::warten(geoeffnet);
    QByteArray pdf;
    std::exception_ptr fehler;
    try {
        QFuture<SpeicherErgebnis> gespeichert = unterschreiben(*b, vorlage, abflachen, wo);
        const SpeicherErgebnis ergebnis = co_await zukunft::warten(gespeichert);
        // Annotations appended to a certified file may be more than its
        // certification allows; nobody is there to be asked.
        if (signatur::zertifizierungGebrochen(ergebnis.pdf, datei.daten))
            throw ZustandsFehler(QStringLiteral("Zertifiziert; die Zertifizierung würde ungültig"));
        pdf = ergebnis.pdf;
    } catch (...) {
        fehler = std::current_exception();
    }
    // The model's engine documents close before the next file opens.
    QFuture<void> entsorgt = b->dispose();
    co_await zukunft::warten(entsorgt);
    if (fehler)
        std::rethrow_exception(fehler);
    co_return pdf;
}

zukunft::Ablauf<QList<SammelErgebnis>> alleDateien(QList<SammelDatei> dateien, SammelVorlage vorlage,
                                                   bool abflachen, Fortschritt fortschritt, SammelSeite wo,
                                                   QString zusatz) {
    QList<SammelErgebnis> ergebnisse;
    const int anzahl = int(dateien.size());
    for (int i = 0; i < anzahl; ++i) {
        const SammelDatei& datei = dateien[i];
        if (fortschritt)
            fortschritt(i + 1, anzahl, datei.name);
        QFuture<QByteArray> lauf = eineDatei(datei, vorlage, abflachen, wo);
        try {
            QByteArray pdf = co_await zukunft::warten(lauf);
            ergebnisse.append({.daten = std::move(pdf), .fehler = std::nullopt, .name = ausgabeName(datei.name, zusatz)});
        } catch (...) {
            ergebnisse.append({.daten = std::nullopt, .fehler = fehlerText(std::current_exception()), .name = datei.name});
        }
    }
    co_return ergebnisse;
}

}  // namespace

QFuture<QList<SammelErgebnis>> sammelUnterschreiben(QList<SammelDatei> dateien, SammelVorlage vorlage,
                                                    bool abflachen, Fortschritt fortschritt, SammelSeite wo,
                                                    QString zusatz) {
    return alleDateien(std::move(dateien), std::move(vorlage), abflachen, std::move(fortschritt), wo,
                       std::move(zusatz));
}

QList<int> sammelZielseiten(SammelSeite wo, int seite, int anzahl) {
    if (anzahl < 1)
        return {};
    switch (wo) {
    case SammelSeite::gleicheNummer:
        return {std::clamp(seite, 0, anzahl - 1)};
    case SammelSeite::ersteSeite:
        return {0};
    case SammelSeite::letzteSeite:
        return {anzahl - 1};
    case SammelSeite::alleSeiten:
        break;
    }
    QList<int> alle;
    alle.reserve(anzahl);
    for (int i = 0; i < anzahl; ++i)
        alle << i;
    return alle;
}

QList<AnmerkungPtr> sammelAnpassen(const QList<AnmerkungPtr>& anmerkungen, double zielBreite, double zielHoehe,
                                   double quellBreite, double quellHoehe) {
    // Pasting onto a page of another size follows the same rule.
    return AnmerkungsAblage::anpassen(anmerkungen, zielBreite, zielHoehe, quellBreite, quellHoehe);
}

QString ausgabeName(const QString& name, const QString& zusatz) {
    const QString stamm = name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? name.chopped(4) : name;
    return stamm + zusatz + QStringLiteral(".pdf");
}

}  // namespace velmor::sammel_unterschrift
