// A window with the viewer, for trying it by hand (not part of the
// application):
//
//   bench_ansicht_vorfuehrung [datei.pdf] [--seiten N] [--skript]
//
// Without a file it shows a generated report of N pages (default 200) with
// text and drawings on every page. The title bar shows the page, the zoom
// and the renders under way. With --skript the window scrolls, zooms and
// pans by itself (wheel, Ctrl+wheel and drag events) and prints how long
// the event loop was ever kept from running: a frozen window would show as
// a long gap.
#include "gemeinsam/ansicht_hilfe.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/text_sucher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmor;

namespace {

// The longest gaps between ticks of a 5 ms timer.
class Herzschlag : public QObject {
public:
    // The timer ticks only while the event loop runs. Whatever blocks the loop delays the next
    // tick and shows up as a gap well above 5 ms.
    Herzschlag() {
        _uhr.start();
        _takt.setInterval(5);
        connect(&_takt, &QTimer::timeout, this, [this] {
            const qint64 jetzt = _uhr.nsecsElapsed();
            // The first tick after the start or after a report has no predecessor, so it only sets
            // the mark. Ticks at 5 ms and 47 ms then record one gap of 42 ms.
            if (_letzter)
                _luecken.push_back(double(jetzt - _letzter) / 1e6);
            _letzter = jetzt;
        });
        _takt.start();
    }
    // Prints the gaps since the last report and starts a new section. The label names the section
    // that has just ended, so the call belongs after the work it describes.
    void bericht(const char* abschnitt) {
        std::vector<double> l = _luecken;
        std::sort(l.begin(), l.end());
        // The index is cut to a whole number: 200 sorted gaps give 199 * 0.99 = 197.01, so element
        // 197. The check for empty is needed because size() - 1 would wrap round.
        const double p99 = l.empty() ? 0 : l[size_t(double(l.size() - 1) * 0.99)];
        std::printf("%-28s Takte %6zu  längste Lücke %7.1f ms  99%%-Quantil %6.1f ms\n", abschnitt, l.size(),
                    l.empty() ? 0 : l.back(), p99);
        std::fflush(stdout);
        _luecken.clear();
        // Measuring resumes with the next tick; the stretch up to it belongs to neither section.
        _letzter = 0;
    }

private:
    QElapsedTimer _uhr;
    QTimer _takt;
    // Nanoseconds on _uhr at the last tick; 0 means there was none yet.
    qint64 _letzter = 0;
    // Gaps of the current section in milliseconds, in the order they occurred.
    std::vector<double> _luecken;
};

// sendEvent delivers at once, so the target has handled the wheel when this returns. Qt counts the
// angle in eighths of a degree: 120 is one usual notch, and a negative value scrolls down.
void radDrehen(QWidget* ziel, QPointF wo, int delta, Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QWheelEvent e(wo, ziel->mapToGlobal(wo), QPoint(), QPoint(0, delta), Qt::NoButton, mod, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(ziel, &e);
}

// A move carries no button of its own, only the held ones in `tasten`. Press and release name the
// left button as the one that changed.
void maus(QWidget* ziel, QEvent::Type art, QPointF wo, Qt::MouseButtons tasten) {
    QMouseEvent e(art, wo, ziel->mapToGlobal(wo), art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, tasten,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(ziel, &e);
}

// Runs `schritte` steps, one every `abstandMs`, then `danach`.
void nacheinander(int schritte, int abstandMs, std::function<void(int)> schritt, std::function<void()> danach) {
    // This function returns before the first tick, so the lambda copies what it needs. The counter
    // is shared because the lambda cannot change its own copies, and the timer, having no parent,
    // deletes itself at the end.
    auto* takt = new QTimer;
    auto zaehler = std::make_shared<int>(0);
    QObject::connect(takt, &QTimer::timeout, [=] {
        // `danach` runs one interval after the last step: 12 steps of 40 ms run from 40 to 480 ms
        // and `danach` follows at about 520 ms. The timer stops first, so `danach` runs only once
        // even if it starts an event loop.
        if (*zaehler >= schritte) {
            takt->stop();
            takt->deleteLater();
            danach();
            return;
        }
        schritt((*zaehler)++);
    });
    takt->start(abstandMs);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    QString datei;
    int seiten = 200;
    bool skript = false;
    const QStringList argumente = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < argumente.size(); ++i) {
        if (argumente[i] == QStringLiteral("--seiten") && i + 1 < argumente.size())
            seiten = argumente[++i].toInt();
        else if (argumente[i] == QStringLiteral("--skript"))
            skript = true;
        else
            datei = argumente[i];
    }
    QByteArray daten;
    if (!datei.isEmpty()) {
        QFile f(datei);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Kann %s nicht lesen\n", qPrintable(datei));
            return 1;
        }
        daten = f.readAll();
    } else {
        daten = test::pdfMitZeichnungen(seiten);
        // The generated report needs a name too, for the title bar and for opening it in the
        // viewer.
        datei = QStringLiteral("bericht-%1-seiten.pdf").arg(seiten);
    }

    QWidget fenster;
    fenster.resize(1000, 800);
    auto* layout = new QVBoxLayout(&fenster);
    layout->setContentsMargins(0, 0, 0, 0);
    PdfAnsichtSteuerung steuerung;
    auto* ansicht = new PdfAnsicht(&steuerung);
    layout->addWidget(ansicht);
    TextSucher sucher(steuerung);

    PdfAnsichtEinstellungen e;
    // A corner label over the whole viewer, rebuilt on every view change.
    e.ansichtsEbenen = [&](AnsichtsEbenenKontext& k) {
        auto* schild = k.ebene<QLabel>(QStringLiteral("schild"), [] {
            auto* l = new QLabel;
            l->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150); color: white; padding: 4px;"));
            // Lets wheel and drag events pass through the label to what lies beneath it.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            return l;
        });
        // The page number may be absent, which shows as 0. A zoom of 1.5 reads as 150 %.
        schild->setText(QStringLiteral("Seite %1 / %2   Zoom %3 %")
                            .arg(k.steuerung().seitenNummer().value_or(0))
                            .arg(k.steuerung().seitenAnzahl())
                            .arg(k.steuerung().zoom() * 100, 0, 'f', 0));
        // The move needs the label's height for the new text, so the size is settled first. In a
        // viewer 800 pixels high, a label of 24 lands at y = 768.
        schild->adjustSize();
        schild->move(8, k.ansicht().height() - schild->height() - 8);
    };
    // These lambdas refer to locals of main, which stay alive while exec() runs.
    e.seitenMaler << [&](QPainter& maler, const QRectF& r, const AnsichtSeite& s) { sucher.trefferMalen(maler, r, s); };
    e.linkAntippen = [&](const PdfLink& l) {
        // A link without a `ziel` does nothing when tapped.
        if (l.ziel)
            steuerung.zuZiel(*l.ziel);
    };
    ansicht->setzeEinstellungen(e);
    // The hits are painted in the page painter above, so a change in the search has to trigger a
    // repaint.
    QObject::connect(&sucher, &TextSucher::geaendert, ansicht, qOverload<>(&QWidget::update));
    // The render count is read when the controller signals, so the title keeps that number until
    // the next signal.
    QObject::connect(&steuerung, &AnsichtSteuerung::geaendert, &fenster, [&] {
        fenster.setWindowTitle(QStringLiteral("Velmor Ansicht – %1 – Seite %2/%3 – %4 % – %5 Renders")
                                   .arg(datei)
                                   .arg(steuerung.seitenNummer().value_or(0))
                                   .arg(steuerung.seitenAnzahl())
                                   .arg(steuerung.zoom() * 100, 0, 'f', 0)
                                   .arg(ansicht->laufendeRenders()));
    });
    fenster.show();
    QElapsedTimer offen;
    offen.start();
    // Connected before the document is opened, so the first image cannot be missed. Page 1 may
    // deliver further images later; the static flag lets only the first one be reported.
    QObject::connect(ansicht, &PdfAnsicht::bildEingetroffen, ansicht, [&](int seite) {
        static bool erste = true;
        if (erste && seite == 1) {
            erste = false;
            std::printf("Erste Seite sichtbar nach %lld ms\n", static_cast<long long>(offen.elapsed()));
            std::fflush(stdout);
        }
    });
    ansicht->oeffnen(daten, datei);
    if (!skript)
        return QApplication::exec();

    // The script: fast wheel scrolling, zooming in and out, a jump, a drag.
    Herzschlag herz;
    // Taken once after the window is shown; every scripted event is placed relative to this point.
    const QPointF mitte(ansicht->width() / 2.0, ansicht->height() / 2.0);
    // nacheinander returns at once, so each section starts in the `danach` of the one before. The
    // nested lambdas refer only to locals of main, which outlive them all because exec() below
    // blocks.
    QTimer::singleShot(1000, [&] {
        herz.bericht("Öffnen");
        nacheinander(
            200, 16, [&](int) { radDrehen(ansicht, mitte, -360); },
            [&] {
                herz.bericht("Schnell scrollen (200 Rad)");
                // Six notches in, then six out, with Ctrl held so that the wheel zooms.
                nacheinander(
                    12, 40, [&](int i) { radDrehen(ansicht, mitte, i < 6 ? 120 : -120, Qt::ControlModifier); },
                    [&] {
                        herz.bericht("Zoomen (12 Strg+Rad)");
                        // With the default of 200 pages this jumps to page 150. The zoom of 6, or
                        // 600 %, keeps to the current centre of the view.
                        steuerung.zuSeite(seiten * 3 / 4, SeitenAnker::Oben);
                        steuerung.setzeZoom(6, steuerung.ansichtsMitte());
                        maus(ansicht, QEvent::MouseButtonPress, mitte, Qt::LeftButton);
                        nacheinander(
                            60, 16,
                            [&](int i) {
                                // Each position is measured from the press point, not from the
                                // last move. Step 59 ends at (-177, -295), and the release at
                                // (-180, -300) continues the same line.
                                maus(ansicht, QEvent::MouseMove, mitte + QPointF(-3 * i, -5 * i), Qt::LeftButton);
                            },
                            [&] {
                                maus(ansicht, QEvent::MouseButtonRelease, mitte + QPointF(-180, -300), Qt::NoButton);
                                herz.bericht("Sprung, Zoom 600 %, Ziehen");
                                sucher.suchen(QStringLiteral("tragwerk"));
                                // Gives the search three seconds of event loop time; the hits
                                // printed are those found by then.
                                QTimer::singleShot(3000, [&] {
                                    herz.bericht("Suche");
                                    std::printf("Treffer %lld, Seite %d, Bildspeicher %.1f MiB\n",
                                                static_cast<long long>(sucher.treffer().size()),
                                                steuerung.seitenNummer().value_or(0),
                                                double(ansicht->bildSpeicherBelegt()) / 1048576.0);
                                    QApplication::quit();
                                });
                            });
                    });
            });
    });
    return QApplication::exec();
}
