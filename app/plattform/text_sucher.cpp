/*
 * Searches a document page by page for a text, after a short pause in typing, and lets the user
 * step through the matches. suchen starts the timer, _starten looks at each page, at once if its
 * text is already known and otherwise through an engine job, and _seiteFertig joins the results in
 * page order. A run number ties each result to its search, so late answers of an earlier one are
 * dropped. The match list, the set of pages with matches and the current index belong together and
 * are reset together.
 */
#include "plattform/text_sucher.h"

#include "plattform/ansicht_dokument.h"
#include "plattform/zukunft.h"

#include <QPainter>
#include <QPromise>
#include <map>

namespace velmor {

namespace {

// Every place of the page text where `gesucht` stands, as search reads the
// text (ansicht_text::suchText): a word broken across lines is found whole,
// with or without its hyphen. Places found both ways count once; matches
// do not overlap.
QList<TextBereich> finden(const SeitenZeichen& text, const QString& gesucht) {
    QList<TextBereich> treffer;
    if (gesucht.isEmpty())
        return treffer;
    std::map<int, int> orte;  // start → end in the page text
    const bool getrennt = text.text.contains(QChar(ansicht_text::trennMarke));
    for (const bool mitTrennstrich : {false, true}) {
        if (mitTrennstrich && !getrennt)
            break;
        const ansicht_text::SuchText such = ansicht_text::suchText(text.text, mitTrennstrich);
        qsizetype ab = 0;
        while (true) {
            const qsizetype i = such.text.indexOf(gesucht, ab, Qt::CaseInsensitive);
            if (i < 0)
                break;
            // The range is given in page text positions, not those of the search text. If a match
            // of three characters comes from positions 4, 5 and 8, it becomes 4 to 9 and covers
            // what was left out in between. For a start already found in the first pass, emplace
            // keeps the first entry.
            orte.emplace(such.herkunft[i], such.herkunft[i + gesucht.size() - 1] + 1);
            ab = i + gesucht.size();
        }
    }
    // The map is sorted by start, so one sweep removes overlaps between the two passes: after 10
    // to 15, a match starting at 12 is skipped.
    int frei = 0;
    for (const auto& [start, ende] : orte) {
        if (start < frei)
            continue;
        treffer << TextBereich{text.seite, text.text, text.zeichenBoxen, start, ende};
        frei = ende;
    }
    return treffer;
}

}  // namespace

TextSucher::TextSucher(AnsichtSteuerung& steuerung, QObject* eltern) : QObject(eltern), _steuerung(&steuerung) {
    _verzoegerung.setSingleShot(true);
    _verzoegerung.setInterval(verzoegerungMs);
    connect(&_verzoegerung, &QTimer::timeout, this, &TextSucher::_starten);
}

TextSucher::~TextSucher() { _abbrechen(); }

void TextSucher::_abbrechen() {
    _abbruch.abbrechen();
    // The next run needs a token that is not cancelled. The new run number covers results that
    // were already on their way when the cancellation came. The matches shown so far stay until
    // _starten or zuruecksetzen clears them.
    _abbruch = EngineAbbruch();
    ++_lauf;
    _sucht = false;
    _vorzeitig.clear();
}

void TextSucher::suchen(const QString& text, bool zumErsten) {
    if (text == _angefragt)
        return;
    if (text.isEmpty()) {
        zuruecksetzen();
        return;
    }
    _angefragt = text;
    _zumErsten = zumErsten;
    _abbrechen();
    // Starting a running timer begins the delay again, so only the last text of a quick series is
    // searched.
    _verzoegerung.start();
    emit geaendert();
}

void TextSucher::zuruecksetzen() {
    // A timer left running would still start a search, now for an empty text.
    _verzoegerung.stop();
    _abbrechen();
    _angefragt.clear();
    _treffer.clear();
    _trefferSeiten.clear();
    _aktuell.reset();
    emit geaendert();
}

void TextSucher::_dokumentBeobachten(const std::shared_ptr<AnsichtDokument>& dokument) {
    if (_dokument.lock() == dokument)
        return;
    disconnect(_statusVerbindung);
    _dokument = dokument;
    if (!dokument)
        return;
    _statusVerbindung = connect(dokument.get(), &AnsichtDokument::seitenStatusGeaendert, this,
                                [this](const QList<int>& seiten) {
                                    // While the timer runs, a search is about to start anyway and
                                    // will read the new state.
                                    if (_angefragt.isEmpty() || _verzoegerung.isActive())
                                        return;
                                    for (int s : seiten) {
                                        if (_trefferSeiten.contains(s)) {
                                            // The user did not ask for this search, so the view
                                            // must not jump to the first match. One restart covers
                                            // the whole document, hence the return.
                                            _zumErsten = false;
                                            _starten();
                                            return;
                                        }
                                    }
                                });
}

void TextSucher::_starten() {
    _abbrechen();
    const quint64 lauf = _lauf;
    _treffer.clear();
    _trefferSeiten.clear();
    _aktuell.reset();
    _naechsteSeite = 1;
    const std::shared_ptr<AnsichtDokument> dokument = _steuerung ? _steuerung->dokument() : nullptr;
    _dokumentBeobachten(dokument);
    if (!dokument || dokument->istGeschlossen() || dokument->seitenAnzahl() == 0) {
        emit geaendert();
        return;
    }
    // Set before the loop, since pages with known text report from inside it and the last one may
    // already end the search.
    _sucht = true;
    emit geaendert();
    const QString gesucht = _angefragt;
    for (int nummer = 1; nummer <= dokument->seitenAnzahl(); ++nummer) {
        if (const std::optional<SeitenZeichen> bekannt = dokument->seitenTextFalls(nummer)) {
            _seiteFertig(lauf, nummer, finden(*bekannt, gesucht));
            continue;
        }
        const int index = nummer - 1;
        // Read without keeping: a search through a long document must not
        // push the visible pages' texts out of the document's store.
        QFuture<QList<TextBereich>> job = dokument->mitHandle(
            [index, gesucht](FPDF_DOCUMENT d) { return finden(ansicht_engine::seitenText(d, index), gesucht); },
            {EnginePrioritaet::Normal, _abbruch});
        zukunft::wennFertig(this, job, [this, lauf, nummer](QFuture<QList<TextBereich>> f) {
            QList<TextBereich> gefunden;
            try {
                if (f.resultCount() > 0)
                    gefunden = f.result();
            } catch (const std::exception&) {
                // A page that cannot be read has no matches.
            }
            // A page reports even when it failed or found nothing; otherwise _seiteFertig would
            // wait at that gap and never take over the pages behind it.
            _seiteFertig(lauf, nummer, gefunden);
        });
    }
}

void TextSucher::_seiteFertig(quint64 lauf, int nummer, const QList<TextBereich>& gefunden) {
    if (lauf != _lauf)
        return;
    // Results may arrive in any order. If page 2 of 3 comes first, it waits here; page 1 then
    // releases both and the next page becomes 3. Because matches are only appended, the current
    // index keeps pointing at the same match while the search goes on.
    _vorzeitig[nummer] = gefunden;
    const auto dokument = _dokument.lock();
    const int anzahl = dokument ? dokument->seitenAnzahl() : 0;
    bool neu = false;
    // Take over the pages in order, as far as they are there.
    for (auto it = _vorzeitig.find(_naechsteSeite); it != _vorzeitig.end(); it = _vorzeitig.find(_naechsteSeite)) {
        if (!it->second.isEmpty()) {
            _treffer << it->second;
            _trefferSeiten.insert(it->first);
            neu = true;
        }
        _vorzeitig.erase(it);
        ++_naechsteSeite;
    }
    const bool fertig = _naechsteSeite > anzahl;
    if (fertig)
        _sucht = false;
    // Pages are taken over in order, so index 0 is the first match of the document. The jump
    // happens once, and not if the user has already stepped to a match.
    if (neu && _zumErsten && !_aktuell && !_treffer.isEmpty()) {
        _aktuell = 0;
        _zeigen();
    }
    if (neu || fertig)
        emit geaendert();
}

QFuture<void> TextSucher::naechster() {
    if (_treffer.isEmpty())
        return zukunft::fertig();
    // Without a current match, stepping starts at the first one. At the last it stays put instead
    // of wrapping round, though pages still being searched may add more.
    if (!_aktuell)
        _aktuell = 0;
    else if (*_aktuell < _treffer.size() - 1)
        ++*_aktuell;
    else
        return zukunft::fertig();
    emit geaendert();
    return _zeigen();
}

QFuture<void> TextSucher::vorheriger() {
    if (_treffer.isEmpty())
        return zukunft::fertig();
    // Starts from the last match found so far, which during a search need not be the last of the
    // document.
    if (!_aktuell)
        _aktuell = int(_treffer.size()) - 1;
    else if (*_aktuell > 0)
        --*_aktuell;
    else
        return zukunft::fertig();
    emit geaendert();
    return _zeigen();
}

QFuture<void> TextSucher::_zeigen() {
    if (!_aktuell || !_steuerung)
        return zukunft::fertig();
    const TextBereich& t = _treffer[*_aktuell];
    const QList<PdfRechteck> zeilen = ansicht_geometrie::zeilenRechtecke(t.seitenText, t.zeichenBoxen, t.start, t.ende);
    if (zeilen.isEmpty())
        return _steuerung->zuSeite(t.seite, SeitenAnker::Oben);
    // A match broken across lines has several rectangles; their union brings the whole of it into
    // view.
    PdfRechteck rahmen = zeilen.first();
    for (const PdfRechteck& z : zeilen)
        rahmen = rahmen.vereint(z);
    return _steuerung->zuRechteck(t.seite, rahmen);
}

void TextSucher::trefferMalen(QPainter& maler, const QRectF& seitenRechteck, const AnsichtSeite& seite) const {
    if (!_trefferSeiten.contains(seite.nummer))
        return;
    for (int i = 0; i < _treffer.size(); ++i) {
        const TextBereich& t = _treffer[i];
        if (t.seite != seite.nummer)
            continue;
        // Without a current match the empty optional equals no index, so each match gets the
        // ordinary colour.
        const QColor farbe = QColor::fromRgba(_aktuell == i ? aktuelleFarbe : trefferFarbe);
        for (const PdfRechteck& z : ansicht_geometrie::zeilenRechtecke(t.seitenText, t.zeichenBoxen, t.start, t.ende))
            maler.fillRect(ansicht_geometrie::seitenRechteckInRechteck(seite, z, seitenRechteck), farbe);
    }
}

}  // namespace velmor
