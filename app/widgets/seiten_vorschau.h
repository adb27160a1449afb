#pragma once
// Page thumbnails of a document model's pages: the page rendered on the
// engine thread at low priority (the main view goes first), without the
// file's annotations (the system's own are painted over it by whoever shows
// it), turned by the rotation the user gave the page. Finished images are
// kept in one process-wide cache of a few dozen MiB, so that scrolling back
// or switching modes shows them at once.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/quell_dokument.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <optional>

namespace velmor {

namespace seiten_vorschau {

// Bytes of thumbnails the cache keeps.
inline constexpr qint64 speicherGrenze = 48ll * 1024 * 1024;

// The thumbnail `breite` pixels wide, when it is in the cache.
std::optional<QImage> ausSpeicher(const QuellSeitePtr& seite, int breite);
// Renders it (and caches it); a null image when the page does not load,
// a failure when its document is closed.
QFuture<QImage> rendern(const QuellSeitePtr& seite, int breite, std::optional<EngineAbbruch> abbruch = {});
// Empties the cache (tests).
void speicherLeeren();

}  // namespace seiten_vorschau

// The thumbnail of one page as an object: asks for the image when the page
// or width is set and tells when it arrived. A new page, or the end of the
// object, drops a render still queued for the old one.
class VorschauBild : public QObject {
    Q_OBJECT
public:
    explicit VorschauBild(QObject* parent = nullptr);
    ~VorschauBild() override;

    void setzen(const QuellSeitePtr& seite, int breite);
    const QuellSeitePtr& seite() const { return _seite; }
    // Null until the image is there (and when the page cannot be rendered).
    const QImage& bild() const { return _bild; }
    bool fehlgeschlagen() const { return _fehlgeschlagen; }

signals:
    void fertig();

private:
    void _abbrechen();

    QuellSeitePtr _seite;
    int _breite = 0;
    QImage _bild;
    bool _fehlgeschlagen = false;
    quint64 _nummer = 0;
    std::optional<EngineAbbruch> _abbruch;
};

// A widget showing one page's thumbnail fitted into its rectangle, on a
// white page with a thin frame while the image is not there yet, with the
// page's own annotations painted over it.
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

private:
    VorschauBild _vorschau;
    QList<AnmerkungPtr> _anmerkungen;
};

}  // namespace velmor
