// A detached CMS signature made the way the sign command makes it (the
// document as Base64 text through the provider channel: its digest, the
// certificate's digest, the signed attributes' digest and the signature,
// each call opening the key container) against OpenSSL's own CMS_sign over
// the same bytes with the same key, the container opened once.
//
// Prints the ratio at 1 MB and 50 MB beside its limit, and first the peak
// memory of the whole signing of a 50 MB document (the server's reply bytes,
// their decoding, the sign command's digests and signature) beside its aim.

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <QCoroTask>

// OpenSSL's own PKCS7 type under another name, so ours keeps its own.
#define PKCS7 OPENSSL_PKCS7
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#undef PKCS7

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../tests/quorvit/gost_engine.h"
#include "../tests/quorvit/await_task.h"
#include "../tests/quorvit/gost_test_keys.h"
#include "json_models/button_model.h"
#include "json_models/json_reader.h"
#include "models/form_model.h"
#include "quorvit/core/quorvit.h"
#include "quorvit/models/pkcs7.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"

namespace {

const QString kPassword = QStringLiteral("Пароль Ключа-2031");

QCoro::Task<QByteArray> signedByUs(Certificate c, QString documentBase64)
{
    const Native::SignatureScope scope;
    const Result<DigestResult> d = co_await Native::digest(c, kPassword, documentBase64);
    if (!d)
        co_return QByteArray();
    const Result<DigestResult> h = co_await Native::digest(c, kPassword, c.certificate);
    if (!h)
        co_return QByteArray();
    PKCS7 p(c, d->digest, h->digest);
    const QString attributes = p.signerInfo.signedAttribute.message();
    const Result<DigestResult> e = co_await Native::digest(c, kPassword, attributes);
    if (!e)
        co_return QByteArray();
    const Result<SignResult> r = co_await Native::sign(c, kPassword, e->digest);
    if (!r)
        co_return QByteArray();
    p.signerInfo.attachSignature(r->signature);
    co_return p.root();
}

QByteArray signedByOpenSsl(const QByteArray &pfx, const QByteArray &document)
{
    const QByteArray pw = kPassword.toUtf8();
    const auto *p = reinterpret_cast<const unsigned char *>(pfx.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, long(pfx.size()));
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *ca = nullptr;
    QByteArray out;
    if (p12 && PKCS12_parse(p12, pw.constData(), &key, &cert, &ca)) {
        BIO *in = BIO_new_mem_buf(document.constData(), int(document.size()));
        CMS_ContentInfo *cms = CMS_sign(cert, key, nullptr, in, CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP);
        if (cms) {
            unsigned char *der = nullptr;
            const int len = i2d_CMS_ContentInfo(cms, &der);
            out = QByteArray(reinterpret_cast<const char *>(der), len);
            OPENSSL_free(der);
            CMS_ContentInfo_free(cms);
        }
        BIO_free(in);
    }
    sk_X509_pop_free(ca, X509_free);
    X509_free(cert);
    EVP_PKEY_free(key);
    PKCS12_free(p12);
    return out;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Starts the peak (VmHWM) again from the resident size now.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out.flush());
}

// The reply of a sign command carrying the document, as the server sends it:
// Base64 in lines of 76 characters, each line break written "\n".
QByteArray signReply(const QByteArray &document)
{
    // Line by line: 57 bytes make 76 characters (no whole Base64 copy beside the reply).
    const qsizetype lines = (document.size() + 56) / 57;
    QByteArray text;
    text.reserve(lines * 78 + 200);
    text += R"({"Token":"ClientSignStream","Params":{"RequestID":"s1","Serial":"1A2B3C"},"RCDATA":")";
    for (qsizetype i = 0; i < document.size(); i += 57) {
        const qsizetype n = std::min<qsizetype>(57, document.size() - i);
        text += QByteArray::fromRawData(document.constData() + i, n).toBase64();
        text += "\\n";
    }
    text += R"("})";
    return text;
}

// Peak memory above the resident size before the reply came, in MiB, of the
// whole signing: the reply's bytes, their decoding and the sign command.
// textCopy: the value read out as a text first, as a reader that copies does.
double signingPeakMiB(FormModel &model, const QByteArray &document, bool textCopy)
{
    malloc_trim(0);
    const long before = statusKiB("VmRSS");
    if (!resetPeak())
        return -1;
    std::optional<QString> encoded;
    {
        const QByteArray bytes = signReply(document);
        RawJsonText rcdata;
        if (textCopy) {
            const auto doc = JsonDocument::parse(bytes);
            rcdata = RawJsonText(doc->root().text("RCDATA"));
        } else {
            const auto decoded = decodeReply(bytes);
            if (decoded)
                rcdata = decoded->rcdata;
        }
        const FormCertificates::PasswordPrompt prompt = [](QWidget *) -> QCoro::Task<std::optional<QString>> {
            co_return kPassword;
        };
        // QCoro::waitFor wants a result type with a default value: the result is taken inside.
        const QString serial = QStringLiteral("1A2B3C");
        auto sign = [&]() -> QCoro::Task<> {
            Result<QString> made = co_await model.certificates().clientSignStream(nullptr, serial, rcdata, prompt);
            if (made)
                encoded = std::move(made).value();
        };
        QCoro::waitFor(sign());
    }
    const long peak = statusKiB("VmHWM");
    if (!encoded || encoded->isEmpty())
        return -1;
    return double(peak - before) / 1024.0;
}

struct Medians {
    double ours;
    double theirs;
    double oursCpu;
    double theirsCpu;
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Medians of runs alternating between the two, so a load that comes and goes
// on the machine weighs on both alike; with the CPU time of the whole process
// (all threads), which a loaded machine does not stretch.
template <class F, class G>
Medians medianSeconds(int runs, F &&ours, G &&theirs)
{
    using clock = std::chrono::steady_clock;
    struct Times {
        std::vector<double> wall, cpu;
        void add(double w, double c)
        {
            wall.push_back(w);
            cpu.push_back(c);
        }
        static double median(std::vector<double> v)
        {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        }
    };
    const auto timed = [](Times &into, auto &&fn) {
        const double c0 = processCpuSeconds();
        const auto t0 = clock::now();
        fn();
        into.add(std::chrono::duration<double>(clock::now() - t0).count(), processCpuSeconds() - c0);
    };
    ours();
    theirs();
    Times a, b;
    for (int i = 0; i < runs; ++i) {
        timed(a, ours);
        timed(b, theirs);
    }
    return {Times::median(a.wall), Times::median(b.wall), Times::median(a.cpu), Times::median(b.cpu)};
}

} // namespace

int main(int argc, char **argv)
{
    // The provider finds GOST by itself, under an empty OpenSSL
    // configuration; the certificates folder lives in a scratch HOME.
    QTemporaryFile emptyConfig;
    QTemporaryDir home;
    if (!emptyConfig.open() || !home.isValid())
        return 1;
    qputenv("OPENSSL_CONF", emptyConfig.fileName().toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (!OpenSslProvider::initCSP()) {
        std::printf("no GOST provider\n");
        return 1;
    }
    // CMS_sign, the yardstick, needs the engine in this process; the
    // provider's own signing happens in its signer program (whose time is
    // in the wall clock, not in this process's CPU time).
    if (!loadGostEngineForChecks()) {
        std::printf("no GOST engine\n");
        return 1;
    }
    GostTestKeys keys;
    if (!keys.make(QStringLiteral("signer"), QStringLiteral("gost2012_256"), kPassword, QStringLiteral("/CN=Bench")))
        return 1;
    const QString pfxPath = keys.path(QStringLiteral("signer.pfx"));
    const Result<Certificate> imported = awaitTask(Native::addCertificate(pfxPath, kPassword));
    if (!imported) {
        std::printf("no certificate: %s\n", qPrintable(imported.error() + u' ' + imported.details()));
        return 1;
    }
    const Certificate c = imported.value();
    const QByteArray pfx = GostTestKeys::read(pfxPath);
    {
        const std::shared_ptr<Quorvit> quorvit = QCoro::waitFor(Quorvit::getInstance());
        QCoro::waitFor(quorvit->repository->add(c));
    }

    {
        FormModel model;
        const int mb = 50;
        QByteArray document(qsizetype(mb) * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < document.size(); ++i)
            document[i] = char((i * 7 + 3) & 0xFF);
        const double docMiB = double(document.size()) / (1024.0 * 1024.0);
        std::printf("\nwhole signing of a %d MB document, peak memory above the start\n", mb);
        std::printf("%-34s %10s %12s %8s\n", "", "peak MiB", "x document", "aim");
        for (const bool textCopy : {false, true}) {
            const double peak = signingPeakMiB(model, document, textCopy);
            std::printf("%-34s %10.1f %12.2f %8s\n",
                        textCopy ? "value read out as a text (before)" : "reply kept as it came", peak, peak / docMiB,
                        "2.00");
        }
    }

    std::printf("\n%8s %12s %12s %10s %8s %12s %12s %10s\n", "MB", "ours ms", "CMS_sign ms", "x CMS", "limit",
                "ours cpu ms", "CMS cpu ms", "cpu x CMS");
    for (int mb : {1, 50}) {
        QByteArray document(qsizetype(mb) * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < document.size(); ++i)
            document[i] = char((i * 7 + 3) & 0xFF);
        const QString base64 = QString::fromLatin1(document.toBase64());
        const int runs = mb > 10 ? 5 : 21;
        const Medians m = medianSeconds(
            runs, [&] { QCoro::waitFor(signedByUs(c, base64)); }, [&] { signedByOpenSsl(pfx, document); });
        std::printf("%8d %12.1f %12.1f %10.2f %8s %12.1f %12.1f %10.2f\n", mb, m.ours * 1e3, m.theirs * 1e3,
                    m.ours / m.theirs, "1.20", m.oursCpu * 1e3, m.theirsCpu * 1e3, m.oursCpu / m.theirsCpu);
    }
    return 0;
}
