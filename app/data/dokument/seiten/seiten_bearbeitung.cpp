// Page structure: which pages the document has and in which order. Every
// change builds a new page list of the same, shared entries (a changed page
// is a copy) and hands it to seitenSetzen as one undo step; an operation
// that finds nothing to do leaves no step.
//
// Pages of another PDF arrive through the load step: its engine document
// joins the sources only once everything that can fail has succeeded, so a
// failure leaves the model as it was and closes what it opened.
#include "data/dokument/seiten/seiten_bearbeitung.h"

#include "data/dokument/ladefehler.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace velmor::seiten_bearbeitung {

namespace {

[[noreturn]] void geschlossen() { throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen")); }

BereichsFehler positionFehlt(int position, int seiten) {
    return BereichsFehler(QStringLiteral("Einfügeposition {0} liegt nicht zwischen 0 und {1}"),
                          {QString::number(position), QString::number(seiten)});
}

// The valid page indices of the set, ascending.
QList<int> gueltigeSeiten(const QSet<int>& seiten, int anzahl) {
    QList<int> gueltig;
    gueltig.reserve(seiten.size());
    for (int i : seiten)
        if (i >= 0 && i < anzahl)
            gueltig.append(i);
    std::sort(gueltig.begin(), gueltig.end());
    return gueltig;
}

// Closes a loaded document nobody took over, and waits for it, so that the
// failure reaches the caller with nothing left open.
zukunft::Ablauf<void> verwerfen(qint64 handle) {
    QFuture<void> zu = EngineArbeiter::instanz().dokumentSchliessen(handle);
    try {
        co_await zukunft::warten(zu);
    } catch (const Fehler&) {
        // Closed already or the engine is gone: nothing stays open either way.
    }
}

// `anpassen` changes the loaded entries before they are inserted.
using EintraegeAnpassen = std::function<QList<SeitenEintragPtr>(QList<SeitenEintragPtr>)>;

// ---- Inserting ------------------------------------------------------------------------------

zukunft::Ablauf<void> einfuegenAblauf(PdfBearbeitung& m, QByteArray daten, QString name, std::optional<int> position,
                                      bool eigenerVorgang, EintraegeAnpassen anpassen = {}) {
    // Blank pages and sheets insert within their own operation.
    const std::shared_ptr<void> vorgang = eigenerVorgang ? m.vorgangBeginnen() : nullptr;
    const QPointer<PdfBearbeitung> selbst(&m);
    // The position is checked before anything is loaded or merged.
    if (position && (*position < 0 || *position > m.seitenzahl()))
        throw positionFehlt(*position, m.seitenzahl());

    QFuture<LadeErgebnis> ladenF = dokument_laden::laden(std::move(daten), name);
    LadeErgebnis geladen = co_await zukunft::warten(ladenF);
    if (anpassen)
        geladen.eintraege = anpassen(std::move(geladen.eintraege));

    std::exception_ptr fehler;
    std::optional<QList<LesezeichenPtr>> neueZeichen;
    try {
        if (!selbst)
            geschlossen();
        // A first load of the bookmarks still under way reads the sources of
        // its start; it must end before the new document joins them, or the
        // new outline would be missing from the list it keeps.
        if (m.lesezeichenZwischenstand().ladevorgang && !m.daten().lesezeichen) {
            QFuture<LesezeichenZwischenstand::Ladung> laufend = lesezeichen_bearbeitung::zeichenHolen(m);
            try {
                co_await zukunft::warten(laufend);
            } catch (const Fehler&) {
                // Not kept then: the next first load reads every source.
            }
            if (!selbst)
                geschlossen();
        }
        // A loaded list gains the new outline; an unloaded one reads it with
        // all the sources later.
        if (m.daten().lesezeichen) {
            const QList<QuellDokumentPtr> neu{geladen.dokument};
            QFuture<QList<LesezeichenPtr>> umrissF = lesezeichen_bearbeitung::zeichenAusQuellen(m, neu);
            const QList<LesezeichenPtr> umriss = co_await zukunft::warten(umrissF);
            if (!selbst)
                geschlossen();
            neueZeichen = umriss;
        }
        if (position && *position > m.seitenzahl())
            throw positionFehlt(*position, m.seitenzahl());
    } catch (...) {
        fehler = std::current_exception();
    }
    if (fehler) {
        if (selbst)
            m.lesezeichenZwischenstand().umrisse.remove(geladen.dokument.get());
        QFuture<void> zu = verwerfen(geladen.dokument->handle()).future();
        co_await zukunft::warten(zu);
        std::rethrow_exception(fehler);
    }

    // Nothing can fail from here on.
    dazunehmen(m, geladen, position.value_or(m.seitenzahl()), neueZeichen);
}

zukunft::Ablauf<void> leereSeiteAblauf(PdfBearbeitung& m, std::optional<int> nach) {
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    const int bezug = std::clamp(nach.value_or(m.seitenzahl() - 1), 0, m.seitenzahl() - 1);
    // The page as the file lays it out: a page shown turned a quarter gets
    // a blank page in its upright size.
    const QuellSeitePtr seite = m.eintraege()[bezug]->seite;
    const bool quer = seite->drehung() % 2 == 1;
    QFuture<QByteArray> leerF =
        pdf_bearbeitung::leeresPdf(quer ? seite->hoehe() : seite->breite(), quer ? seite->breite() : seite->hoehe());
    const QByteArray leer = co_await zukunft::warten(leerF);
    if (!selbst)
        geschlossen();
    const std::optional<int> position = nach ? std::optional(bezug + 1) : std::nullopt;
    // untranslated: the name of the blank page's engine document, the same
    // in every language.
    QFuture<void> eingefuegt = einfuegenAblauf(m, leer, QStringLiteral("Leere Seite"), position, false).future();
    co_await zukunft::warten(eingefuegt);
}

zukunft::Ablauf<void> blaetterAblauf(PdfBearbeitung& m, QList<QList<SeitenTextPtr>> texte,
                                     QList<QList<AnmerkungPtr>> anmerkungen, QString name, double breite,
                                     double hoehe) {
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    if (anmerkungen.size() < texte.size())
        throw ArgumentFehler(QStringLiteral("Jedes Blatt braucht seine Anmerkungsliste"), QStringLiteral("anmerkungen"),
                             QString::number(anmerkungen.size()));
    if (texte.isEmpty())
        co_return;
    QFuture<QByteArray> leerF = pdf_bearbeitung::leeresPdf(breite, hoehe, static_cast<int>(texte.size()));
    const QByteArray leer = co_await zukunft::warten(leerF);
    if (!selbst)
        geschlossen();
    // The sheets arrive with their texts and annotations, so that one undo
    // takes them away together.
    const auto beschriften = [texte, anmerkungen](QList<SeitenEintragPtr> blaetter) {
        for (qsizetype i = 0; i < blaetter.size() && i < texte.size(); ++i)
            blaetter[i] = blaetter[i]->mit({.anmerkungen = anmerkungen[i], .seitenTexte = texte[i]});
        return blaetter;
    };
    QFuture<void> eingefuegt = einfuegenAblauf(m, leer, name, 0, false, beschriften).future();
    co_await zukunft::warten(eingefuegt);
}

// ---- Replacing --------------------------------------------------------------------------------

zukunft::Ablauf<int> ersetzenAblauf(PdfBearbeitung& m, int start, int anzahl, QByteArray daten, QString name,
                                    int erste, int zahl) {
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    const auto zielPruefen = [&] {
        if (start < 0 || anzahl < 1 || qint64(start) + anzahl > m.seitenzahl())
            throw BereichsFehler(QStringLiteral("Seiten {0} bis {1} gibt es nicht"),
                                 {QString::number(qint64(start) + 1), QString::number(qint64(start) + anzahl)});
    };
    zielPruefen();

    // The bookmarks are read from the present sources before the other
    // document joins them, so that only the retargeting links them to it.
    QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
    const LesezeichenZwischenstand::Ladung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        geschlossen();

    QFuture<LadeErgebnis> ladenF = dokument_laden::laden(std::move(daten), name);
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);
    const qint64 vorhanden = geladen.eintraege.size();
    const qint64 bis = std::min(qint64(erste) + std::max(zahl, 0), vorhanden);
    const int r = erste < 0 ? 0 : static_cast<int>(std::max<qint64>(bis - erste, 0));
    std::exception_ptr fehler;
    try {
        if (!selbst)
            geschlossen();
        if (r == 0)
            throw BereichsFehler(QStringLiteral("Die gewählten Seiten fehlen in {0}"), {name});
        zielPruefen();
    } catch (...) {
        fehler = std::current_exception();
    }
    if (fehler) {
        QFuture<void> zu = verwerfen(geladen.dokument->handle()).future();
        co_await zukunft::warten(zu);
        std::rethrow_exception(fehler);
    }

    m.quelleHinzufuegen(geladen.dokument);
    const QList<SeitenEintragPtr> vorher = m.eintraege();
    const QList<SeitenEintragPtr> neu = geladen.eintraege.mid(erste, r);
    QList<SeitenEintragPtr> liste;
    liste.reserve(vorher.size() - anzahl + r);
    liste << vorher.mid(0, start) << neu << vorher.mid(start + anzahl);
    // A bookmark of a replaced page also leads to the page that took its
    // place (the last new page for the ones beyond); its first target stays,
    // so that an undo finds it on the old page again.
    QList<QPair<QuellSeitePtr, QuellSeitePtr>> ersatz;
    for (int i = 0; i < anzahl; ++i)
        ersatz.append({vorher[start + i]->seite, neu[std::min(i, r - 1)]->seite});
    if (zeichen.vollstaendig)
        lesezeichen_bearbeitung::zeichenErsetzen(m, m.daten().lesezeichen.value_or(zeichen.liste), ersatz);
    m.seitenSetzen(liste);
    co_return r;
}

// ---- Merging and extracting -------------------------------------------------------------------

zukunft::Ablauf<std::shared_ptr<PdfBearbeitung>> zusammenfuehrenAblauf(QList<DateiDaten> dateien, QString name) {
    if (dateien.isEmpty())
        throw ArgumentFehler(QStringLiteral("Keine Dateien zum Zusammenführen"), QStringLiteral("dateien"));
    // Document data, permissions and reading aid come from the first file;
    // no password is asked, so the result is never protected.
    // A file that cannot be loaded is named: among several, the user
    // would not know which one to take out.
    QFuture<LadeErgebnis> ersteF = dokument_laden::laden(dateien.first().daten, dateien.first().name);
    LadeErgebnis erste;
    try {
        erste = co_await zukunft::warten(ersteF);
    } catch (...) {
        std::rethrow_exception(dokument_laden::mitDateiname(std::current_exception(), dateien.first().name));
    }
    std::shared_ptr<PdfBearbeitung> modell = PdfBearbeitung::erstellen(name, erste);

    std::exception_ptr fehler;
    for (qsizetype i = 1; i < dateien.size() && !fehler; ++i) {
        try {
            QFuture<void> eingefuegt = einfuegen(*modell, dateien[i].daten, dateien[i].name);
            co_await zukunft::warten(eingefuegt);
        } catch (...) {
            fehler = dokument_laden::mitDateiname(std::current_exception(), dateien[i].name);
        }
    }
    if (fehler) {
        // No half merge reaches the caller: what was loaded is closed.
        QFuture<void> zu = modell->dispose();
        co_await zukunft::warten(zu);
        std::rethrow_exception(fehler);
    }
    SeitenVerlauf verlauf = modell->verlauf();
    verlauf.rueckgaengig.clear();
    verlauf.wiederholen.clear();
    modell->verlaufSetzen(std::move(verlauf));
    modell->alsGespeichertMerken();
    co_return modell;
}

zukunft::Ablauf<QByteArray> extrahierenAblauf(PdfBearbeitung& m, QSet<int> seiten) {
    if (seiten.isEmpty())
        throw ArgumentFehler(QStringLiteral("Keine Seiten zum Extrahieren gewählt"), QStringLiteral("seiten"));
    QList<int> indizes(seiten.begin(), seiten.end());
    std::sort(indizes.begin(), indizes.end());
    QList<SeitenEintragPtr> gewaehlt;
    gewaehlt.reserve(indizes.size());
    for (int i : std::as_const(indizes))
        gewaehlt.append(m.eintrag(i));
    QFuture<SpeicherErgebnis> geschriebenF = dokument_speichern::schreiben(m, gewaehlt, {});
    const SpeicherErgebnis geschrieben = co_await zukunft::warten(geschriebenF);
    co_return geschrieben.pdf;
}

}  // namespace

QList<QuellSeitePtr> seiten(const PdfBearbeitung& m) {
    QList<QuellSeitePtr> seiten;
    seiten.reserve(m.seitenzahl());
    for (const SeitenEintragPtr& eintrag : m.eintraege())
        seiten.append(eintrag->seite);
    return seiten;
}

// ---- Inserting ------------------------------------------------------------------------------

QFuture<void> einfuegen(PdfBearbeitung& m, QByteArray daten, QString name, std::optional<int> position) {
    return einfuegenAblauf(m, std::move(daten), std::move(name), position, true);
}

void dazunehmen(PdfBearbeitung& m, const LadeErgebnis& geladen, int position,
                const std::optional<QList<LesezeichenPtr>>& neueZeichen) {
    m.quelleHinzufuegen(geladen.dokument);
    // Files of file-attachment annotations travel with their annotations.
    QList<AnhangPtr> anhaenge = m.daten().anhaenge;
    for (const AnhangPtr& anhang : geladen.anhaenge)
        if (!anhang->seite)
            anhaenge.append(anhang);
    const bool neueAnhaenge = anhaenge.size() > m.daten().anhaenge.size();
    m.datenAendern(neueAnhaenge ? std::optional(AenderungsArt::anhaenge) : std::nullopt, [&](DokumentDaten& d) {
        // The inserted file's lists may be long: look-ups through sets.
        QSet<QString> ebenen;
        for (const EbenenEintrag& e : std::as_const(d.ebenen))
            ebenen.insert(e.name);
        for (const EbenenEintrag& ebene : geladen.ebenen)
            if (!ebenen.contains(ebene.name)) {
                ebenen.insert(ebene.name);
                d.ebenen.append(ebene);
            }
        QSet<QString> folge(d.feldRechenfolge.cbegin(), d.feldRechenfolge.cend());
        for (const QString& feld : geladen.skripte.rechenfolge)
            if (!folge.contains(feld)) {
                folge.insert(feld);
                d.feldRechenfolge.append(feld);
            }
        for (auto it = geladen.skripte.js.cbegin(); it != geladen.skripte.js.cend(); ++it)
            if (!d.skripte.contains(it.key()))
                d.skripte.insert(it.key(), it.value());
        if (neueAnhaenge)
            d.anhaenge = anhaenge;
        if (neueZeichen && d.lesezeichen && !neueZeichen->isEmpty())
            d.lesezeichen = *d.lesezeichen + *neueZeichen;
    });

    const QList<SeitenEintragPtr>& liste = m.eintraege();
    QList<SeitenEintragPtr> neu;
    neu.reserve(liste.size() + geladen.eintraege.size());
    neu << liste.mid(0, position) << geladen.eintraege << liste.mid(position);
    m.seitenSetzen(neu);
}

QFuture<void> leereSeitenEinfuegen(PdfBearbeitung& m, std::optional<int> nach) { return leereSeiteAblauf(m, nach); }

QFuture<void> blaetterVoranstellen(PdfBearbeitung& m, QList<QList<SeitenTextPtr>> texte,
                                   QList<QList<AnmerkungPtr>> anmerkungen, QString name, double breite, double hoehe) {
    return blaetterAblauf(m, std::move(texte), std::move(anmerkungen), std::move(name), breite, hoehe);
}

// ---- Changes of the list ----------------------------------------------------------------------

void drehen(PdfBearbeitung& m, const QSet<int>& seiten, bool imUhrzeigersinn, bool halb) {
    m.vorgangPruefen();
    const QList<int> gewaehlt = gueltigeSeiten(seiten, m.seitenzahl());
    if (gewaehlt.isEmpty())
        return;
    const int viertel = halb ? 2 : imUhrzeigersinn ? 1 : 3;
    QList<SeitenEintragPtr> liste = m.eintraege();
    for (int i : gewaehlt) {
        const QuellSeitePtr& seite = liste[i]->seite;
        liste[i] = liste[i]->mit({.seite = seite->mitDrehung(seite->drehung() + viertel)});
    }
    m.seitenSetzen(liste);
}

void loeschen(PdfBearbeitung& m, const QSet<int>& seiten) {
    m.vorgangPruefen();
    const QList<int> weg = gueltigeSeiten(seiten, m.seitenzahl());
    if (weg.isEmpty())
        return;
    if (weg.size() >= m.seitenzahl())
        throw ZustandsFehler(QStringLiteral("Ein PDF braucht mindestens eine Seite"));
    QList<SeitenEintragPtr> liste;
    liste.reserve(m.seitenzahl() - weg.size());
    qsizetype k = 0;
    for (int i = 0; i < m.seitenzahl(); ++i) {
        if (k < weg.size() && weg[k] == i) {
            ++k;
            continue;
        }
        liste.append(m.eintraege()[i]);
    }
    m.seitenSetzen(liste);
}

void umordnen(PdfBearbeitung& m, const QList<int>& reihenfolge) {
    m.vorgangPruefen();
    const int n = m.seitenzahl();
    QList<bool> genannt(n, false);
    bool vollstaendig = reihenfolge.size() == n;
    for (qsizetype i = 0; vollstaendig && i < reihenfolge.size(); ++i) {
        const int alt = reihenfolge[i];
        vollstaendig = alt >= 0 && alt < n && !genannt[alt];
        if (vollstaendig)
            genannt[alt] = true;
    }
    if (!vollstaendig)
        throw ArgumentFehler(QStringLiteral("Seitenfolge unvollständig"), QStringLiteral("reihenfolge"));
    bool gleich = true;
    for (int i = 0; gleich && i < n; ++i)
        gleich = reihenfolge[i] == i;
    if (gleich)
        return;
    QList<SeitenEintragPtr> liste;
    liste.reserve(n);
    for (int alt : reihenfolge)
        liste.append(m.eintraege()[alt]);
    m.seitenSetzen(liste);
}

void tauschen(PdfBearbeitung& m, int a, int b) {
    m.vorgangPruefen();
    if (a == b)
        return;
    m.eintrag(a);
    m.eintrag(b);
    QList<SeitenEintragPtr> liste = m.eintraege();
    liste.swapItemsAt(a, b);
    m.seitenSetzen(liste);
}

void umkehren(PdfBearbeitung& m, const std::optional<QSet<int>>& seiten) {
    m.vorgangPruefen();
    QList<int> stellen = seiten ? gueltigeSeiten(*seiten, m.seitenzahl()) : QList<int>{};
    if (stellen.size() < 2) {
        stellen.clear();
        for (int i = 0; i < m.seitenzahl(); ++i)
            stellen.append(i);
    }
    if (stellen.size() < 2)
        return;
    QList<SeitenEintragPtr> liste = m.eintraege();
    const qsizetype k = stellen.size();
    for (qsizetype i = 0; i < k; ++i)
        liste[stellen[i]] = m.eintraege()[stellen[k - 1 - i]];
    m.seitenSetzen(liste);
}

void verschieben(PdfBearbeitung& m, int von, int nach) {
    m.vorgangPruefen();
    if (von == nach)
        return;
    m.eintrag(von);
    const int ziel = std::clamp(nach, 0, m.seitenzahl() - 1);
    if (ziel == von)
        return;
    QList<SeitenEintragPtr> liste = m.eintraege();
    liste.move(von, ziel);
    m.seitenSetzen(liste);
}

QSet<int> duplizieren(PdfBearbeitung& m, const QSet<int>& seiten) {
    m.vorgangPruefen();
    const QList<int> gewaehlt = gueltigeSeiten(seiten, m.seitenzahl());
    if (gewaehlt.isEmpty())
        return {};
    QList<SeitenEintragPtr> liste;
    liste.reserve(m.seitenzahl() + gewaehlt.size());
    QSet<int> kopien;
    qsizetype k = 0;
    for (int i = 0; i < m.seitenzahl(); ++i) {
        const SeitenEintragPtr& e = m.eintraege()[i];
        liste.append(e);
        if (k < gewaehlt.size() && gewaehlt[k] == i) {
            ++k;
            // A field name stands for one value in the whole form: a copy
            // of its widget would be a second field of the same name.
            kopien.insert(static_cast<int>(liste.size()));
            liste.append(e->mit({.felder = QList<FormFeldZeiger>{}}));
        }
    }
    m.seitenSetzen(liste);
    return kopien;
}

// ---- Replacing --------------------------------------------------------------------------------

QFuture<int> seitenErsetzen(PdfBearbeitung& m, int start, int anzahl, QByteArray daten, QString name, int erste,
                            int zahl) {
    return ersetzenAblauf(m, start, anzahl, std::move(daten), std::move(name), erste, zahl);
}

// ---- Merging and extracting -------------------------------------------------------------------

QFuture<std::shared_ptr<PdfBearbeitung>> zusammenfuehren(QList<DateiDaten> dateien, QString name) {
    return zusammenfuehrenAblauf(std::move(dateien), std::move(name));
}

QFuture<QByteArray> extrahieren(PdfBearbeitung& m, const QSet<int>& seiten) { return extrahierenAblauf(m, seiten); }

}  // namespace velmor::seiten_bearbeitung
