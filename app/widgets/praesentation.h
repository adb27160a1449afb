#pragma once
// The full-screen presentation: one page at a time on black, moved by keys,
// taps and swipes, with the document's own page transition. It opens its own
// engine document from the bytes, so the editor's document stays untouched.

#include "data/dokument/uebergang_lesen.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace velmor {

class AnsichtDokument;

namespace praesentation {
// The time a page change takes: the transition's seconds in whole
// milliseconds, 0..5000; 0 without a transition.
int dauerMs(const std::optional<Seitenuebergang>& uebergang);
// Whether the style slides the pages (else they fade).
bool schiebt(const QString& stil);
}  // namespace praesentation

class PraesentationSeite : public QWidget {
    Q_OBJECT
public:
    // Shows the bytes full screen from the 1-based `startSeite` over the
    // window of `kontext`; completes when the presentation is left.
    static QFuture<void> zeigen(QWidget* kontext, const QByteArray& pdf, int startSeite);

    PraesentationSeite(const QByteArray& pdf, int startSeite, QWidget* eltern = nullptr);
    ~PraesentationSeite() override;

    int seite() const { return _seite; }
    int anzahl() const;
    int richtung() const { return _richtung; }
    bool overlaySichtbar() const { return _overlaySichtbar; }
    const std::optional<Seitenuebergang>& uebergang();
    // The page change under way (none after it ended or without a transition).
    const QVariantAnimation* wechsel() const { return _wechsel; }
    // The pages whose images are kept, ascending: the current page, those
    // up to `umkreis` pages before and after it, and during a change the
    // page that leaves. A talk of hundreds of pages holds a handful.
    QList<int> gehalteneSeiten() const;
    static constexpr int standardUmkreis = 1;
    void _umkreisSetzen(int umkreis);

signals:
    // The document has loaded (or failed to); the page is shown.
    void geladen();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void _gehe(int delta);
    void _kurzZeigen();
    void _overlayZeigen(bool an);
    void _zaehlerSetzen();
    QRect _seitenRechteck(int seite) const;
    const QImage* _bild(int seite);
    bool _behalten(int seite) const;
    void _aufraeumen();

    QByteArray _pdf;
    std::shared_ptr<AnsichtDokument> _dokument;
    int _seite = 1;
    int _vorige = 0;  // the page that leaves during a change
    int _richtung = 1;
    bool _overlaySichtbar = true;
    bool _uebergangGelesen = false;
    std::optional<Seitenuebergang> _uebergang;
    QTimer _ausblenden;
    QVariantAnimation* _wechsel = nullptr;
    QLabel* _zaehler = nullptr;
    QToolButton* _ende = nullptr;
    QGraphicsOpacityEffect* _zaehlerDeckung = nullptr;
    QGraphicsOpacityEffect* _endeDeckung = nullptr;
    QVariantAnimation* _overlayAnimation = nullptr;
    QHash<int, QImage> _bilder;  // rendered at the current size
    QSet<int> _angefragt;
    int _umkreis = standardUmkreis;
    QPoint _druckPunkt;
    QElapsedTimer _druckZeit;
};

}  // namespace velmor
