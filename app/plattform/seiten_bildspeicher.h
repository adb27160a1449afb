#pragma once
// The viewer's page images within a byte limit: per page a whole-page
// image and one image of a part of the page (rendered beyond the scale a
// whole page may have). Beyond the limit, least recently used images of
// unprotected pages (those not visible) go first, then the new image
// itself when its page is not protected, then protected images; the new
// image of a protected page is never evicted, so a limit smaller than one
// image still shows that image.

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor {

struct SeitenBild {
    QImage bild;
    double skala = 0;      // pixels per point (device pixels)
    QRectF teil;           // the part of the page shown, in page units (display, top-left origin)
    quint64 stand = 0;     // the viewer's image state it was rendered for

    qint64 bytes() const { return bild.sizeInBytes(); }
};

class SeitenBildSpeicher {
public:
    explicit SeitenBildSpeicher(qint64 grenze) : _grenze(grenze) {}

    void setzeGrenze(qint64 grenze);
    qint64 grenze() const { return _grenze; }
    qint64 belegt() const { return _belegt; }

    // Stores the image of (page, part?) and evicts beyond the limit.
    void ablegen(int seite, bool ausschnitt, SeitenBild bild, const QSet<int>& geschuetzt = {});
    // The image, marked as just used; null when there is none.
    const SeitenBild* holen(int seite, bool ausschnitt);
    // Without marking it used.
    const SeitenBild* ansehen(int seite, bool ausschnitt) const;
    void entfernen(int seite);
    void ausschnittEntfernen(int seite) { _entfernen(schluessel(seite, true)); }
    void leeren();
    QList<int> seiten() const;
    // The memory of the least recently used stored image of this size,
    // taken out of the store, whose page is not protected and which nothing
    // else holds; a null image when there is none.
    QImage abgeben(const QSize& groesse, const QSet<int>& geschuetzt);
    // How many stored images have this size.
    int bilderMit(const QSize& groesse) const;

    // A freed image of exactly this size (32 bits per pixel) that nothing
    // else holds, taken out of the pool; a null image when there is none.
    QImage nehmen(const QSize& groesse) { return _frei->nehmen(groesse); }
    // The same from any thread: the engine asks when a render starts, so
    // that an image made ahead meanwhile is drawn into. Holds the pool.
    std::function<QImage(const QSize&)> nehmerFuerAndereThreads() const {
        return [frei = _frei](const QSize& groesse) { return frei->nehmen(groesse); };
    }
    // Freed images are kept at most this many; beyond, those of another
    // size than the one asked for last go first (after a zoom the images
    // of the old size are freed while spares of the new one wait).
    static constexpr int vorratMax = 3;
    // Puts an image made ahead (its memory already touched) into the pool.
    void vorratAnlegen(QImage bild) { _frei->ablegen(std::move(bild)); }
    // How many freed images of this size the pool holds.
    int vorratFuer(const QSize& groesse) const { return _frei->anzahl(groesse); }
    qsizetype vorrat() const { return _frei->anzahl(); }

private:
    using Schluessel = qint64;
    static Schluessel schluessel(int seite, bool ausschnitt) { return qint64(seite) * 2 + (ausschnitt ? 1 : 0); }
    struct Eintrag {
        SeitenBild bild;
        std::list<Schluessel>::iterator lage;
    };
    // The freed images, shared with the engine thread.
    class Vorrat {
    public:
        QImage nehmen(const QSize& groesse);
        void ablegen(QImage bild);
        int anzahl(const QSize& groesse) const;
        int anzahl() const;

    private:
        mutable std::mutex _sperre;
        std::list<QImage> _bilder;  // newest first
        QSize _gefragt;             // the size asked for last
    };
    void _raeumen(Schluessel neu, const QSet<int>& geschuetzt);
    void _entfernen(Schluessel s);
    void _freigeben(QImage bild) { _frei->ablegen(std::move(bild)); }

    qint64 _grenze;
    qint64 _belegt = 0;
    QHash<Schluessel, Eintrag> _eintraege;
    std::list<Schluessel> _reihe;  // oldest use first
    std::shared_ptr<Vorrat> _frei = std::make_shared<Vorrat>();
};

}  // namespace velmor
