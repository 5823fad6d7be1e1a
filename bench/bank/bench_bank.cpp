// Reads a bank of 100 000 questions the way the test window does and compares the time with
// reading the same file's bytes raw in the same run; then times opening a test from it.
// Usage: bench_bank [question count]
#include "tests/TestFlow.h"
#include "tests/ewb_Questions.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

double medianMs(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString words(std::mt19937& rng, int count)
{
    static const char* pool[] = {"plastic", "mould", "heated", "barrel", "screw", "die", "sheet", "granules",
                                 "thermoplastic", "pressure", "cooling", "product", "hollow", "parison", "roller"};
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        text += QLatin1String(pool[rng() % std::size(pool)]);
    }
    return text;
}

void writeBank(const QString& path, int questions)
{
    std::mt19937 rng(7);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the bank");
    kv::writeInt32(file, QuestionBankSignature);
    const QStringList topics{"Extrusion", "Injection moulding", "Blow moulding", "Vacuum forming",
                             "Compression moulding", "Calendering", "Rotational moulding", "Line bending",
                             "Plastics materials"};
    const QByteArray block = kv::encodeTopicText(topics);
    kv::writeInt32(file, int32_t(block.size()));
    kv::writeBytes(file, block.constData(), block.size());
    kv::writeInt32(file, questions);
    for (int i = 0; i < questions; ++i) {
        TEWBQuestion q;
        q.TopicSet.include(int(rng() % 9));
        if (rng() % 4 == 0)
            q.TopicSet.include(8);
        q.CorrectAnswer = int32_t(rng() % 4);
        q.QuestionText = words(rng, 12) + u'?';
        if (rng() % 5 == 0)
            q.PictureFile = QStringLiteral("picture%1.svg").arg(i % 7);
        q.Answers = QStringList{words(rng, 5), words(rng, 4), words(rng, 6), words(rng, 5)};
        q.SaveToStream(file);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int questions = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.qx"));
    writeBank(path, questions);
    const qint64 size = QFile(path).size();

    const int runs = 7;
    qint64 sink = 0;
    const double raw = medianMs(runs, [&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read the bank");
        sink += f.readAll().size();
    });
    const double readAll = medianMs(runs, [&] {
        TTestFlow flow;
        flow.ReadQuestions(path, TTopicSet());
        sink += flow.count();
    });
    const double readOne = medianMs(runs, [&] {
        TTestFlow flow;
        flow.ReadQuestions(path, TTopicSet::single(3));
        sink += flow.count();
    });
    const double open = medianMs(runs, [&] {
        TTestFlow flow;
        flow.LoadTest(path, TTopicSet::single(3));
        sink += flow.count();
    });

    printf("bank: %d questions, %.1f MB (median of %d runs)\n", questions, size / 1e6, runs);
    printf("raw read of the file's bytes      %8.2f ms   1.00x\n", raw);
    printf("read every question (all topics)  %8.2f ms  %5.2fx\n", readAll, readAll / raw);
    printf("read keeping one topic            %8.2f ms  %5.2fx\n", readOne, readOne / raw);
    printf("open a test of one topic          %8.2f ms  %5.2fx\n", open, open / raw);
    printf("goal: reading at most 3x the raw read\n");
    return sink == 0;
}
