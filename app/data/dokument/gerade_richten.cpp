#include "data/dokument/gerade_richten.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace velmor::gerade_richten {

namespace {

// The slant is searched on at most this many sampled positions of a
// working image at most this wide; the turn itself is made at full size.
constexpr double probenZiel = 600'000.0;
constexpr int arbeitsBreite = 1200;
constexpr int mindestProben = 200;

struct Probe {
    int x;
    int y;
};

// How sharply the samples fall into rows at the angle: text lines running
// at it crowd into few bins, which makes the sum of squares large.
double guete(const std::vector<Probe>& proben, double grad, double rand, int schritt, std::vector<qint32>& faecher) {
    std::fill(faecher.begin(), faecher.end(), 0);
    const double bogen = qDegreesToRadians(grad);
    const double c = std::cos(bogen), s = std::sin(bogen);
    const qsizetype anzahl = qsizetype(faecher.size());
    for (const Probe& p : proben) {
        const qint64 k = qint64(std::floor((p.y * c - p.x * s + rand) / schritt));
        if (k >= 0 && k < anzahl)
            ++faecher[size_t(k)];
    }
    double summe = 0;
    for (const qint32 n : faecher)
        summe += double(n) * n;
    return summe;
}

QByteArray alsJpeg(const QImage& bild) {
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    if (!bild.save(&puffer, "JPEG", jpegQualitaet))
        return {};
    return jpeg;
}

// A view of the buffer as an image; the bytes must outlive it.
QImage alsBild(const QByteArray& pixel, int breite, int hoehe) {
    if (breite <= 0 || hoehe <= 0 || pixel.size() < qsizetype(breite) * hoehe * 4)
        return {};
    return QImage(reinterpret_cast<const uchar*>(pixel.constData()), breite, hoehe, qsizetype(breite) * 4,
                  QImage::Format_ARGB32);
}

}  // namespace

double schraeglageSchaetzen(const uchar* grau, int breite, int hoehe) {
    if (!grau || breite <= 0 || hoehe <= 0)
        return 0;
    const int probenSchritt = std::max(1, int(std::ceil(std::sqrt(double(breite) * hoehe / probenZiel))));
    std::vector<Probe> proben;
    for (int y = 0; y < hoehe; y += probenSchritt) {
        const uchar* zeile = grau + qsizetype(y) * breite;
        for (int x = 0; x < breite; x += probenSchritt)
            if (zeile[x] < 128)
                proben.push_back({x, y});
    }
    if (proben.size() < size_t(mindestProben))
        return 0;
    const double rand = breite * std::abs(std::sin(qDegreesToRadians(5.0))) + 2;
    const qsizetype faecherZahl = qsizetype(std::ceil(hoehe + 2 * rand)) + 2;
    std::vector<qint32> faecher(size_t(faecherZahl), 0);

    // Coarse, then fine around the coarse winner. A level line bins the
    // same over a range of angles around 0 (the shorter the line, the
    // wider), and the first of those equal maxima would read a slant into
    // it: when 0 is among the maxima it wins, as there is nothing to turn.
    // Otherwise the middle of the run of equal maxima that begins at the
    // first one is taken, not its edge.
    const auto suchen = [&](double start, double weite, int anzahl) {
        double beste = -1;
        std::optional<double> nullGuete;
        int erster = 0, letzter = 0;
        bool lauf = false;
        for (int i = 0; i < anzahl; ++i) {
            const double winkel = start + weite * i;
            const double g = guete(proben, winkel, rand, probenSchritt, faecher);
            if (std::abs(winkel) < 1e-9)
                nullGuete = g;
            if (g > beste) {
                beste = g;
                erster = letzter = i;
                lauf = true;
            } else if (g == beste && lauf && letzter == i - 1) {
                letzter = i;
            } else {
                lauf = false;
            }
        }
        if (nullGuete == beste)
            return 0.0;
        return start + weite * ((erster + letzter) / 2);
    };
    const double grob = suchen(-5, 0.1, 101);
    const double besterWinkel = suchen(grob - 0.1, 0.02, 11);
    // Rows count downwards: lines at +θ descend to the right and need a
    // turn of −θ.
    return std::abs(besterWinkel) < 1e-9 ? 0.0 : -besterWinkel;
}

QImage geradeDrehen(const QImage& bild, double winkel) {
    const int w = bild.width(), h = bild.height();
    QImage ziel(w, h, QImage::Format_RGB32);
    ziel.fill(Qt::white);
    QPainter maler(&ziel);
    maler.setRenderHint(QPainter::SmoothPixmapTransform);
    maler.translate(w / 2.0, h / 2.0);
    maler.rotate(winkel);
    maler.drawImage(QPointF(-w / 2.0, -h / 2.0), bild);
    maler.end();
    return ziel;
}

GeradeErgebnis seiteGeradeRechnen(const QByteArray& pixel, int breite, int hoehe, int vierteldrehungen) {
    const QImage bild = alsBild(pixel, breite, hoehe);
    if (bild.isNull())
        return {};
    QImage arbeit =
        breite > arbeitsBreite
            ? bild.scaled(arbeitsBreite, std::max(1, int(std::lround(double(hoehe) * arbeitsBreite / breite))),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32)
            : bild;
    // A scan stored sideways and turned for reading has its lines of text
    // level only as shown: the slant is looked for there. Quarter turns
    // and the slant's turn about the centre commute, so the angle found
    // turns the unturned picture as well.
    if (const int q = ((vierteldrehungen % 4) + 4) % 4; q != 0)
        arbeit = arbeit.transformed(QTransform().rotate(90.0 * q)).convertToFormat(QImage::Format_ARGB32);
    const int aw = arbeit.width(), ah = arbeit.height();
    QByteArray grau(qsizetype(aw) * ah, Qt::Uninitialized);
    auto* g = reinterpret_cast<uchar*>(grau.data());
    for (int y = 0; y < ah; ++y) {
        const uchar* zeile = arbeit.constScanLine(y);
        for (int x = 0; x < aw; ++x)
            g[qsizetype(y) * aw + x] = uchar(grauwert(zeile + x * 4));
    }
    const double winkel = schraeglageSchaetzen(g, aw, ah);
    if (winkel == 0 || std::abs(winkel) < kleinsterWinkel)
        return {std::nullopt, winkel};
    const QByteArray jpeg = alsJpeg(geradeDrehen(bild, winkel));
    if (jpeg.isEmpty())
        return {std::nullopt, winkel};
    return {jpeg, winkel};
}

GeradeErgebnis seiteAufbereiten(QByteArray pixel, int breite, int hoehe, const QString& modus) {
    pixelAufbereiten(pixel, modus);
    const QImage bild = alsBild(pixel, breite, hoehe);
    if (bild.isNull())
        return {};
    const QByteArray jpeg = alsJpeg(bild.convertToFormat(QImage::Format_RGB32));
    if (jpeg.isEmpty())
        return {};
    return {jpeg, 0.0};
}

void pixelAufbereiten(QByteArray& pixel, const QString& modus) {
    const qsizetype n = pixel.size() / 4;
    if (n == 0)
        return;
    auto* p = reinterpret_cast<uchar*>(pixel.data());
    if (modus == u"umkehren") {
        for (qsizetype i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                p[i * 4 + c] = uchar(255 - p[i * 4 + c]);
        return;
    }
    if (modus == u"grau") {
        for (qsizetype i = 0; i < n; ++i) {
            const uchar g = uchar(grauwert(p + i * 4));
            p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = g;
        }
        return;
    }
    std::array<qint64, 256> histogramm{};
    for (qsizetype i = 0; i < n; ++i)
        ++histogramm[size_t(grauwert(p + i * 4))];
    if (modus == u"sw") {
        const int schwelle = otsuSchwelle(histogramm);
        for (qsizetype i = 0; i < n; ++i) {
            const uchar v = grauwert(p + i * 4) > schwelle ? 255 : 0;
            p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = v;
        }
        return;
    }
    // Contrast: the darkest 5 % become black ink, everything from the 70 %
    // level up becomes paper white.
    int lo = 255, hi = 255;
    bool loGefunden = false;
    qint64 summe = 0;
    for (int k = 0; k < 256; ++k) {
        summe += histogramm[size_t(k)];
        if (!loGefunden && double(summe) >= 0.05 * double(n)) {
            lo = k;
            loGefunden = true;
        }
        if (double(summe) >= 0.7 * double(n)) {
            hi = k;
            break;
        }
    }
    if (hi - lo < 16)
        return;
    std::array<uchar, 256> tabelle{};
    for (int k = 0; k < 256; ++k)
        tabelle[size_t(k)] = uchar(std::clamp(std::lround(double(k - lo) * 255 / (hi - lo)), 0L, 255L));
    for (qsizetype i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            p[i * 4 + c] = tabelle[p[i * 4 + c]];
}

int otsuSchwelle(const std::array<qint64, 256>& histogramm) {
    qint64 gesamt = 0;
    double summeGesamt = 0;
    for (int k = 0; k < 256; ++k) {
        gesamt += histogramm[size_t(k)];
        summeGesamt += double(k) * double(histogramm[size_t(k)]);
    }
    int schwelle = 127;
    double bestes = -1;
    qint64 w0 = 0;
    double summe0 = 0;
    for (int k = 0; k < 256; ++k) {
        w0 += histogramm[size_t(k)];
        summe0 += double(k) * double(histogramm[size_t(k)]);
        if (w0 == 0)
            continue;
        if (w0 == gesamt)
            break;
        const double w1 = double(gesamt - w0);
        const double unten = summe0 / double(w0), oben = (summeGesamt - summe0) / w1;
        const double mass = double(w0) * w1 * (unten - oben) * (unten - oben);
        if (mass > bestes) {
            bestes = mass;
            schwelle = k;
        }
    }
    return schwelle;
}

}  // namespace velmor::gerade_richten
