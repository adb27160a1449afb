#pragma once
// Page thumbnails of a document model's pages: the page rendered on the
// engine thread at low priority (the main view goes first), without the
// file's annotations (the system's own are painted over it by whoever shows
// it), turned by the rotation the user gave the page. Finished images are
// kept in one process-wide cache of a few dozen MiB, so that scrolling back
// or switching modes shows them at once.
//
// A failed render is tried again after 300 ms, 1 s and 3 s; after the
// fourth failure the thumbnail offers a reload button. A page that comes
// back all white although it has text is rendered once more 300 ms later
// (the engine sometimes hands out a page before its fonts are ready).

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/quell_dokument.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <QImage>
#include <array>
#include <functional>
#include <QObject>
#include <QWidget>
#include <optional>

class QToolButton;

namespace velmor {

namespace seiten_vorschau {

// Bytes of thumbnails the cache keeps.
inline constexpr qint64 speicherGrenze = 48ll * 1024 * 1024;

// The thumbnail `breite` pixels wide, when it is in the cache.
std::optional<QImage> ausSpeicher(const QuellSeitePtr& seite, int breite);
// Renders it (and caches it); a null image when the page does not load,
// a failure when its document is closed.
QFuture<QImage> rendern(const QuellSeitePtr& seite, int breite, std::optional<EngineAbbruch> abbruch = {});
// The page `breite` pixels wide as it is shown (the user's turn applied) on
// white, not cached; with `mitAnmerkungen` the file's annotations and form
// fields too. A null image when the page does not load.
QFuture<QImage> seiteRendern(const QuellSeitePtr& seite, int breite, bool mitAnmerkungen, EngineAuftrag wie = {});
// Empties the cache (tests).
void speicherLeeren();

// The waits after the first, second and third failed attempt (ms); a
// fourth failure ends the attempts.
inline constexpr std::array<int, 3> wartezeiten{300, 1000, 3000};
inline constexpr int leerWarten = 300;

// Every byte is 255: an opaque white pixel buffer (4 bytes per pixel).
bool ganzWeiss(const uchar* daten, qsizetype laenge);

// One attempt: the image (null on failure), the reason of a failure, and
// whether the image came back all white.
struct Versuch {
    QImage bild;
    QString grund;
    bool leer = false;
};

// What the thumbnails run; tests put fakes in.
struct Dienste {
    // Renders the page `breite` pixels wide; a queued render is dropped
    // when the handle is cancelled.
    std::function<QFuture<Versuch>(const QuellSeitePtr& seite, int breite, EngineAbbruch abbruch)> einmal;
    std::function<QFuture<bool>(const QuellSeitePtr& seite)> hatText;
    std::function<bool(const QuellSeitePtr& seite)> geschlossen;
    // Finished after `ms` milliseconds.
    std::function<QFuture<void>(int ms)> warten;
};
Dienste standardDienste();
// None puts the standard services back.
void setzeDienste(std::optional<Dienste> dienste);

}  // namespace seiten_vorschau

// The thumbnail of one page as an object: asks for the image when the page
// or width is set and tells when it arrived. A new page, or the end of the
// object, drops a render still queued for the old one; a result that comes
// for an old page is let go, never shown.
class VorschauBild : public QObject {
    Q_OBJECT
public:
    explicit VorschauBild(QObject* parent = nullptr);
    ~VorschauBild() override;

    void setzen(const QuellSeitePtr& seite, int breite);
    // Starts a new series of attempts (the reload button).
    void neuLaden();
    const QuellSeitePtr& seite() const { return _seite; }
    // Null until the image is there (and when the page cannot be rendered).
    const QImage& bild() const { return _bild; }
    // Four attempts failed and no image was ever shown.
    bool fehlgeschlagen() const { return _fehlgeschlagen; }

signals:
    void fertig();

private:
    void _rendern();
    void _versuch(quint64 generation, int nummer);
    void _warten(quint64 generation, int ms, std::function<void()> weiter);
    void _zeigen(QImage bild);
    void _protokoll(const QString& text) const;
    void _abbrechen();

    QuellSeitePtr _seite;
    int _breite = 0;
    QImage _bild;
    bool _fehlgeschlagen = false;
    bool _leerWiederholt = false;
    quint64 _generation = 0;
    std::optional<EngineAbbruch> _abbruch;
};

// A widget showing one page's thumbnail fitted into its rectangle, on a
// white page with a thin frame while the image is not there yet, with the
// page's own annotations painted over it.
//
// After four failed attempts it shows a reload button ("vorschau_neu_laden").
class SeitenVorschau : public QWidget {
    Q_OBJECT
public:
    SeitenVorschau(const QuellSeitePtr& seite, int breite, QWidget* parent = nullptr);

    void setzeSeite(const QuellSeitePtr& seite, int breite);
    void setzeAnmerkungen(QList<AnmerkungPtr> anmerkungen);
    const VorschauBild& vorschau() const { return _vorschau; }

    // Paints the page of `seite` with its image (or a blank page) and its
    // annotations into the largest rectangle of its proportions that fits
    // `rahmen`, centred; gives that rectangle.
    static QRectF malen(QPainter& maler, const QRectF& rahmen, const QuellSeitePtr& seite, const QImage& bild,
                        const QList<AnmerkungPtr>& anmerkungen);

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    void _knopfZeigen();

    VorschauBild _vorschau;
    QToolButton* _neuLaden = nullptr;
    QList<AnmerkungPtr> _anmerkungen;
};

}  // namespace velmor
