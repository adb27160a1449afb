// Page structure: which pages the document has and in which order. Every
// change builds a new page list of the same, shared entries (a changed page
// is a copy) and hands it to _setzen as one undo step; an operation that
// finds nothing to do leaves no step.
//
// Pages of another PDF arrive through the load step: its engine document
// joins the sources only once everything that can fail has succeeded, so a
// failure leaves the model as it was and closes what it opened.
#include "data/dokument/pdf_bearbeitung.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace velmor {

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

}  // namespace

// ---- The one-operation rule ---------------------------------------------------------------

void PdfBearbeitung::_vorgangPruefen() const {
    // An asynchronous operation copies the page list only after its load;
    // a change in between would be lost or land on the wrong pages.
    if (_seitenVorgang)
        throw ZustandsFehler(QStringLiteral("Eine andere Seitenoperation läuft noch"));
}

std::shared_ptr<void> PdfBearbeitung::_vorgangBeginnen() {
    _vorgangPruefen();
    _seitenVorgang = true;
    const QPointer<PdfBearbeitung> selbst(this);
    return std::shared_ptr<void>(nullptr, [selbst](void*) {
        if (selbst)
            selbst->_seitenVorgang = false;
    });
}

// ---- Inserting ------------------------------------------------------------------------------

QFuture<void> PdfBearbeitung::einfuegen(QByteArray daten, QString name, std::optional<int> position) {
    return _einfuegenAblauf(std::move(daten), std::move(name), position, true);
}

zukunft::Ablauf<void> PdfBearbeitung::_einfuegenAblauf(QByteArray daten, QString name, std::optional<int> position,
                                                       bool eigenerVorgang, EintraegeAnpassen anpassen) {
    // Blank pages and sheets insert within their own operation.
    const std::shared_ptr<void> vorgang = eigenerVorgang ? _vorgangBeginnen() : nullptr;
    const QPointer<PdfBearbeitung> selbst(this);
    // The position is checked before anything is loaded or merged.
    if (position && (*position < 0 || *position > seitenzahl()))
        throw positionFehlt(*position, seitenzahl());

    QFuture<LadeErgebnis> ladenF = _laden(std::move(daten), name);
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
        if (_lesezeichenLadevorgang && !_lesezeichenListe) {
            QFuture<ZeichenLadung> laufend = _zeichenHolen().future();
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
        if (_lesezeichenListe) {
            const QList<QuellDokumentPtr> neu{geladen.dokument};
            QFuture<ZeichenLadung> umrissF = _zeichenLaden(neu).future();
            const ZeichenLadung umriss = co_await zukunft::warten(umrissF);
            if (!selbst)
                geschlossen();
            neueZeichen = umriss.liste;
        }
        if (position && *position > seitenzahl())
            throw positionFehlt(*position, seitenzahl());
    } catch (...) {
        fehler = std::current_exception();
    }
    if (fehler) {
        if (selbst)
            _quellenLesezeichen.remove(geladen.dokument.get());
        QFuture<void> zu = verwerfen(geladen.dokument->handle()).future();
        co_await zukunft::warten(zu);
        std::rethrow_exception(fehler);
    }

    // Nothing can fail from here on.
    _dazunehmen(geladen, position.value_or(seitenzahl()), neueZeichen);
}

void PdfBearbeitung::_dazunehmen(const LadeErgebnis& geladen, int position,
                                 const std::optional<QList<LesezeichenPtr>>& neueZeichen) {
    _quelleHinzufuegen(geladen.dokument);
    for (const EbenenEintrag& ebene : geladen.ebenen)
        if (std::none_of(_ebenen.begin(), _ebenen.end(), [&](const EbenenEintrag& e) { return e.name == ebene.name; }))
            _ebenen.append(ebene);
    for (const QString& feld : geladen.skripte.rechenfolge)
        if (!_feldRechenfolge.contains(feld))
            _feldRechenfolge.append(feld);
    for (auto it = geladen.skripte.js.cbegin(); it != geladen.skripte.js.cend(); ++it)
        if (!_skripte.contains(it.key()))
            _skripte.insert(it.key(), it.value());
    // Files of file-attachment annotations travel with their annotations.
    QList<AnhangPtr> anhaenge = _anhaenge;
    for (const AnhangPtr& anhang : geladen.anhaenge)
        if (!anhang->seite)
            anhaenge.append(anhang);
    if (anhaenge.size() > _anhaenge.size()) {
        _anhaenge = anhaenge;
        ++_anhaengeStand;
    }
    if (neueZeichen && _lesezeichenListe && !neueZeichen->isEmpty())
        _lesezeichenListe = *_lesezeichenListe + *neueZeichen;

    const QList<SeitenEintragPtr>& liste = eintraege();
    QList<SeitenEintragPtr> neu;
    neu.reserve(liste.size() + geladen.eintraege.size());
    neu << liste.mid(0, position) << geladen.eintraege << liste.mid(position);
    _setzen(neu);
}

QFuture<void> PdfBearbeitung::leereSeitenEinfuegen(std::optional<int> nach) { return _leereSeiteAblauf(nach); }

zukunft::Ablauf<void> PdfBearbeitung::_leereSeiteAblauf(std::optional<int> nach) {
    const std::shared_ptr<void> vorgang = _vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(this);
    const int bezug = std::clamp(nach.value_or(seitenzahl() - 1), 0, seitenzahl() - 1);
    // The page as the file lays it out: a page shown turned a quarter gets
    // a blank page in its upright size.
    const QuellSeitePtr seite = eintraege()[bezug]->seite;
    const bool quer = seite->drehung() % 2 == 1;
    QFuture<QByteArray> leerF =
        pdf_bearbeitung::leeresPdf(quer ? seite->hoehe() : seite->breite(), quer ? seite->breite() : seite->hoehe());
    const QByteArray leer = co_await zukunft::warten(leerF);
    if (!selbst)
        geschlossen();
    const std::optional<int> position = nach ? std::optional(bezug + 1) : std::nullopt;
    // untranslated: the name of the blank page's engine document, the same
    // in every language.
    QFuture<void> eingefuegt = _einfuegenAblauf(leer, QStringLiteral("Leere Seite"), position, false).future();
    co_await zukunft::warten(eingefuegt);
}

QFuture<void> PdfBearbeitung::blaetterVoranstellen(QList<QList<SeitenTextPtr>> texte,
                                                   QList<QList<AnmerkungPtr>> anmerkungen, QString name,
                                                   double breite, double hoehe) {
    return _blaetterAblauf(std::move(texte), std::move(anmerkungen), std::move(name), breite, hoehe);
}

zukunft::Ablauf<void> PdfBearbeitung::_blaetterAblauf(QList<QList<SeitenTextPtr>> texte,
                                                      QList<QList<AnmerkungPtr>> anmerkungen, QString name,
                                                      double breite, double hoehe) {
    const std::shared_ptr<void> vorgang = _vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(this);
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
            blaetter[i] = blaetter[i]->_mit({.anmerkungen = anmerkungen[i], .seitenTexte = texte[i]});
        return blaetter;
    };
    QFuture<void> eingefuegt = _einfuegenAblauf(leer, name, 0, false, beschriften).future();
    co_await zukunft::warten(eingefuegt);
}

// ---- Changes of the list ----------------------------------------------------------------------

void PdfBearbeitung::drehen(const QSet<int>& seiten, bool imUhrzeigersinn, bool halb) {
    _vorgangPruefen();
    const QList<int> gewaehlt = gueltigeSeiten(seiten, seitenzahl());
    if (gewaehlt.isEmpty())
        return;
    const int viertel = halb ? 2 : imUhrzeigersinn ? 1 : 3;
    QList<SeitenEintragPtr> liste = eintraege();
    for (int i : gewaehlt) {
        const QuellSeitePtr& seite = liste[i]->seite;
        liste[i] = liste[i]->_mit({.seite = seite->mitDrehung(seite->drehung() + viertel)});
    }
    _setzen(liste);
}

void PdfBearbeitung::loeschen(const QSet<int>& seiten) {
    _vorgangPruefen();
    const QList<int> weg = gueltigeSeiten(seiten, seitenzahl());
    if (weg.isEmpty())
        return;
    if (weg.size() >= seitenzahl())
        throw ZustandsFehler(QStringLiteral("Ein PDF braucht mindestens eine Seite"));
    QList<SeitenEintragPtr> liste;
    liste.reserve(seitenzahl() - weg.size());
    qsizetype k = 0;
    for (int i = 0; i < seitenzahl(); ++i) {
        if (k < weg.size() && weg[k] == i) {
            ++k;
            continue;
        }
        liste.append(eintraege()[i]);
    }
    _setzen(liste);
}

void PdfBearbeitung::umordnen(const QList<int>& reihenfolge) {
    _vorgangPruefen();
    const int n = seitenzahl();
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
        liste.append(eintraege()[alt]);
    _setzen(liste);
}

void PdfBearbeitung::tauschen(int a, int b) {
    _vorgangPruefen();
    if (a == b)
        return;
    _eintrag(a);
    _eintrag(b);
    QList<SeitenEintragPtr> liste = eintraege();
    liste.swapItemsAt(a, b);
    _setzen(liste);
}

void PdfBearbeitung::umkehren(const std::optional<QSet<int>>& seiten) {
    _vorgangPruefen();
    QList<int> stellen = seiten ? gueltigeSeiten(*seiten, seitenzahl()) : QList<int>{};
    if (stellen.size() < 2) {
        stellen.clear();
        for (int i = 0; i < seitenzahl(); ++i)
            stellen.append(i);
    }
    if (stellen.size() < 2)
        return;
    QList<SeitenEintragPtr> liste = eintraege();
    const qsizetype k = stellen.size();
    for (qsizetype i = 0; i < k; ++i)
        liste[stellen[i]] = eintraege()[stellen[k - 1 - i]];
    _setzen(liste);
}

void PdfBearbeitung::verschieben(int von, int nach) {
    _vorgangPruefen();
    if (von == nach)
        return;
    _eintrag(von);
    const int ziel = std::clamp(nach, 0, seitenzahl() - 1);
    if (ziel == von)
        return;
    QList<SeitenEintragPtr> liste = eintraege();
    liste.move(von, ziel);
    _setzen(liste);
}

QSet<int> PdfBearbeitung::duplizieren(const QSet<int>& seiten) {
    _vorgangPruefen();
    const QList<int> gewaehlt = gueltigeSeiten(seiten, seitenzahl());
    if (gewaehlt.isEmpty())
        return {};
    QList<SeitenEintragPtr> liste;
    liste.reserve(seitenzahl() + gewaehlt.size());
    QSet<int> kopien;
    qsizetype k = 0;
    for (int i = 0; i < seitenzahl(); ++i) {
        const SeitenEintragPtr& e = eintraege()[i];
        liste.append(e);
        if (k < gewaehlt.size() && gewaehlt[k] == i) {
            ++k;
            // A field name stands for one value in the whole form: a copy
            // of its widget would be a second field of the same name.
            kopien.insert(static_cast<int>(liste.size()));
            liste.append(e->_mit({.felder = QList<FormFeldZeiger>{}}));
        }
    }
    _setzen(liste);
    return kopien;
}

// ---- Replacing --------------------------------------------------------------------------------

QFuture<int> PdfBearbeitung::seitenErsetzen(int start, int anzahl, QByteArray daten, QString name, int erste,
                                            int zahl) {
    return _ersetzenAblauf(start, anzahl, std::move(daten), std::move(name), erste, zahl);
}

zukunft::Ablauf<int> PdfBearbeitung::_ersetzenAblauf(int start, int anzahl, QByteArray daten, QString name,
                                                     int erste, int zahl) {
    const std::shared_ptr<void> vorgang = _vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(this);
    const auto zielPruefen = [&] {
        if (start < 0 || anzahl < 1 || qint64(start) + anzahl > seitenzahl())
            throw BereichsFehler(QStringLiteral("Seiten {0} bis {1} gibt es nicht"),
                                 {QString::number(qint64(start) + 1), QString::number(qint64(start) + anzahl)});
    };
    zielPruefen();

    // The bookmarks are read from the present sources before the other
    // document joins them, so that only the retargeting links them to it.
    QFuture<ZeichenLadung> zeichenF = _zeichenHolen().future();
    const ZeichenLadung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        geschlossen();

    QFuture<LadeErgebnis> ladenF = _laden(std::move(daten), name);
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

    _quelleHinzufuegen(geladen.dokument);
    const QList<SeitenEintragPtr> vorher = eintraege();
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
        _zeichenErsetzen(_lesezeichenListe.value_or(zeichen.liste), ersatz);
    _setzen(liste);
    co_return r;
}

// ---- Merging and extracting -------------------------------------------------------------------

QFuture<std::shared_ptr<PdfBearbeitung>> PdfBearbeitung::zusammenfuehren(QList<DateiDaten> dateien, QString name) {
    return _zusammenfuehrenAblauf(std::move(dateien), std::move(name));
}

zukunft::Ablauf<std::shared_ptr<PdfBearbeitung>> PdfBearbeitung::_zusammenfuehrenAblauf(QList<DateiDaten> dateien,
                                                                                        QString name) {
    if (dateien.isEmpty())
        throw ArgumentFehler(QStringLiteral("Keine Dateien zum Zusammenführen"), QStringLiteral("dateien"));
    // Document data, permissions and reading aid come from the first file;
    // no password is asked, so the result is never protected.
    QFuture<LadeErgebnis> ersteF = _laden(dateien.first().daten, dateien.first().name);
    const LadeErgebnis erste = co_await zukunft::warten(ersteF);
    std::shared_ptr<PdfBearbeitung> modell = _erstellen(name, erste);

    std::exception_ptr fehler;
    try {
        for (qsizetype i = 1; i < dateien.size(); ++i) {
            QFuture<void> eingefuegt = modell->einfuegen(dateien[i].daten, dateien[i].name);
            co_await zukunft::warten(eingefuegt);
        }
    } catch (...) {
        fehler = std::current_exception();
    }
    if (fehler) {
        // No half merge reaches the caller: what was loaded is closed.
        QFuture<void> zu = modell->dispose();
        co_await zukunft::warten(zu);
        std::rethrow_exception(fehler);
    }
    modell->_rueckgaengig.clear();
    modell->_wiederholen.clear();
    modell->alsGespeichertMerken();
    co_return modell;
}

QFuture<QByteArray> PdfBearbeitung::extrahieren(const QSet<int>& seiten) { return _extrahierenAblauf(seiten); }

zukunft::Ablauf<QByteArray> PdfBearbeitung::_extrahierenAblauf(QSet<int> seiten) {
    if (seiten.isEmpty())
        throw ArgumentFehler(QStringLiteral("Keine Seiten zum Extrahieren gewählt"), QStringLiteral("seiten"));
    QList<int> indizes(seiten.begin(), seiten.end());
    std::sort(indizes.begin(), indizes.end());
    QList<SeitenEintragPtr> gewaehlt;
    gewaehlt.reserve(indizes.size());
    for (int i : std::as_const(indizes))
        gewaehlt.append(_eintrag(i));
    QFuture<SpeicherErgebnis> geschriebenF = _schreiben(gewaehlt, {});
    const SpeicherErgebnis geschrieben = co_await zukunft::warten(geschriebenF);
    co_return geschrieben.pdf;
}

}  // namespace velmor
