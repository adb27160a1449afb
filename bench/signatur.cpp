// The hot paths of certificate signing: opening a digital ID (key
// derivation), building and checking a CMS signature over a large
// document, deterministic ECDSA, and changing one attribute of a read CMS.
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/krypto_oids.h"
#include "data/signatur/pkcs12.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velmor;

namespace {

// Times the steps of certificate signing on data made in memory. One ID is created on first use
// and kept in a static; pfx() opens it once, and the CMS benchmarks sign with that same key and
// certificate. Creating and opening must use the same password, or the shared ID can't be read.
const QByteArray& digitaleId() {
    static const QByteArray datei = digitale_id::_erstellen("Bench", "Velmor", "", "Kennwort",
                                                            QDateTime::currentDateTimeUtc());
    return datei;
}

const Pfx& pfx() {
    static const Pfx p = Pfx::lesen(digitaleId(), "Kennwort");
    return p;
}

QByteArray dokument(qint64 groesse) { return QByteArray(static_cast<qsizetype>(groesse), 'v'); }

}  // namespace

// Opening our own ID: PBKDF2 with 10000 rounds, the PKCS#12 MAC derivation
// with 2048 rounds, AES and the DER walk.
static void Pkcs12Oeffnen(benchmark::State& state) {
    // Fetched before the loop so that creating the ID isn't timed; the loop parses the file anew
    // each time instead of using pfx().
    const QByteArray& datei = digitaleId();
    for (auto _ : state)
        benchmark::DoNotOptimize(Pfx::lesen(datei, "Kennwort"));
}
BENCHMARK(Pkcs12Oeffnen)->Unit(benchmark::kMillisecond);

static void Pkcs12Schluesselableitung(benchmark::State& state) {
    const QByteArray kennwort = Pfx::_bmp("Kennwort"), salz(16, 's');
    for (auto _ : state)
        benchmark::DoNotOptimize(Pfx::_kdf(HashArt::Sha256, kennwort, salz, static_cast<int>(state.range(0)), 3, 32));
}
// The argument is the number of rounds: 100000 is about 49 times 2048, so the two rows show how
// the time grows with the rounds.
BENCHMARK(Pkcs12Schluesselableitung)->Arg(2048)->Arg(100000)->Unit(benchmark::kMillisecond);

static void CmsSignierenRsa(benchmark::State& state) {
    const QByteArray daten = dokument(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cms::cmsSignieren(daten, pfx(), true));
    // Gives the throughput: 10 iterations over 1 MiB count as 10,485,760 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CmsSignierenRsa)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

static void CmsPruefen(benchmark::State& state) {
    const QByteArray daten = dokument(state.range(0));
    // Signed once, outside the loop, over the same bytes that are checked, so only the check is
    // timed.
    const QByteArray signatur = cms::cmsSignieren(daten, pfx(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(cms::cmsPruefen(daten, signatur));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CmsPruefen)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

static void EcdsaDeterministisch(benchmark::State& state) {
    const EcSchluessel schluessel("secp256r1", GrosseZahl::ausHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721"));
    const QByteArray attribute(200, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(cms::_ecSignieren(schluessel, attribute));
}
BENCHMARK(EcdsaDeterministisch)->Unit(benchmark::kMicrosecond);

// Reading a CMS with a long certificate list, appending one unsigned
// attribute and encoding it again: only the changed path is rebuilt.
static void CmsAttributAnhaengen(benchmark::State& state) {
    QList<X509> kette;
    for (int i = 0; i < state.range(0); ++i)
        kette.append(pfx().zertifikat());
    // The chain repeats one certificate; with the signer's own, an argument of 3 makes 4, hence
    // the + 1 in the label.
    const Pfx lang(pfx().schluesselGeteilt(), pfx().zertifikat(), kette);
    const QByteArray signatur = cms::cmsSignieren("daten", lang, true);
    const Der token = Der::folge({Der::oid(oid::signierteDaten), Der::oktette(QByteArray(4000, 't'))});
    for (auto _ : state) {
        // Read again in each iteration, since the attribute appended below changes the tree and
        // would otherwise pile up.
        const Der wurzel = Der::lesen(signatur);
        Der wrapper = wurzel.kind(1);
        Der signedData = wrapper.kind(0);
        // The signer infos are the last field of SignedData; counting from the end holds whether
        // or not the optional fields before them are present.
        Der menge = signedData.kind(signedData.anzahl() - 1);
        Der signer = menge.kind(0);
        signer.anhaengen(Der::kontext(1, {cms::_attribut(oid::zeitstempelToken, token)}));
        // Marks the signer's ancestors from the inside out. The loop works on copies of Der, so a
        // copy has to refer to the same node for wurzel to encode the change.
        for (Der d : {menge, signedData, wrapper, wurzel})
            d.geaendert();
        benchmark::DoNotOptimize(wurzel.kodieren());
    }
    state.SetLabel(QStringLiteral("%1 Zertifikate, %2 KiB").arg(state.range(0) + 1).arg(signatur.size() / 1024).toStdString());
}
BENCHMARK(CmsAttributAnhaengen)->Arg(3)->Arg(300)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication anwendung(argc, argv);
    // Takes the benchmark flags out of argv, so it has to come before the run for a filter to
    // apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
