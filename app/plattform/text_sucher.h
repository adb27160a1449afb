#pragma once
// The text searcher of the PDF viewer component: a case-insensitive
// literal search through the page texts of a controller's document.
//
// A search starts 500 ms after the last request (a newer request within
// that time replaces it); a request for the text already asked for does
// nothing. Pages are read on the engine thread at normal priority and
// searched in page order; matches appear page by page. Moving between
// matches never wraps around. When a page holding a match reports a
// changed status, the search runs again by itself.
//
// The editor creates a searcher over its main viewer's controller,
// listens to geaendert() and deletes the searcher when it is done with it.

#include "plattform/ansicht_steuerung.h"
#include "plattform/ansicht_typen.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

class QPainter;

namespace velmor {

class AnsichtDokument;

class TextSucher : public QObject {
    Q_OBJECT
public:
    static constexpr int verzoegerungMs = 500;
    static constexpr quint32 trefferFarbe = 0x7FFFEB3B;
    static constexpr quint32 aktuelleFarbe = 0x7FFF9800;

    explicit TextSucher(AnsichtSteuerung& steuerung, QObject* eltern = nullptr);
    ~TextSucher() override;

    // Asks for a search of `text`; with `zumErsten` the first match is shown
    // as soon as it is found. An empty text resets.
    void suchen(const QString& text, bool zumErsten = true);
    // The text of the last request.
    const QString& suchText() const { return _angefragt; }

    // Matches in page order.
    const QList<TextBereich>& treffer() const { return _treffer; }
    std::optional<int> aktuellerTreffer() const { return _aktuell; }
    // A request is waiting or pages are being searched.
    bool laeuft() const { return _verzoegerung.isActive() || _sucht; }

    // The next / previous match, shown and made the current page. From no
    // current match, next is the first and previous the last; beyond the
    // ends nothing changes.
    QFuture<void> naechster();
    QFuture<void> vorheriger();
    // No matches, no request, nothing running.
    void zuruecksetzen();

    // Paints the matches of a page on screen (`seitenRechteck`, viewer-local).
    void trefferMalen(QPainter& maler, const QRectF& seitenRechteck, const AnsichtSeite& seite) const;

signals:
    void geaendert();

private:
    void _starten();
    void _seiteFertig(quint64 lauf, int nummer, const QList<TextBereich>& gefunden);
    QFuture<void> _zeigen();
    void _abbrechen();
    void _dokumentBeobachten(const std::shared_ptr<AnsichtDokument>& dokument);

    QPointer<AnsichtSteuerung> _steuerung;
    std::weak_ptr<AnsichtDokument> _dokument;
    QString _angefragt;
    bool _zumErsten = true;
    QTimer _verzoegerung;
    bool _sucht = false;
    quint64 _lauf = 0;
    EngineAbbruch _abbruch;
    int _naechsteSeite = 1;                       // the first page not yet taken over
    std::map<int, QList<TextBereich>> _vorzeitig;  // pages searched ahead of their turn
    QList<TextBereich> _treffer;
    QSet<int> _trefferSeiten;
    std::optional<int> _aktuell;
    QMetaObject::Connection _statusVerbindung;
};

}  // namespace velmor
