#include "BenchCommon.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace
{
// Shows the runs as usual and keeps each one's time per pair for the summary.
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // CPU time per pair; with repetitions, the fastest of them (the least disturbed by the rest
        // of the machine).
        for (const auto& run : runs)
        {
            const auto name = run.run_name.str();
            const bool isMinimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool isSingle = run.run_type == Run::RT_Iteration && fastest.count (name) == 0;

            if (run.error_occurred || !(isMinimum || isSingle))
                continue;

            if (isMinimum)
                fastest.insert (name);

            nsPerPair[name] = run.GetAdjustedCPUTime() * 1e9 /
                              benchmark::GetTimeUnitMultiplier (run.time_unit) / bench::blockSize;
        }
    }

    void printSummary() const
    {
        std::printf ("\nPer stereo pair at 48 kHz (blocks of %d pairs):\n", bench::blockSize);
        for (const auto& [name, ns] : nsPerPair)
            std::printf ("  %-22s %8.2f ns\n", name.c_str(), ns);

        printRatio ("engine/static / floor", "engine/static", "floor", 1.2);
        printRatio ("engine/static_metal / floor", "engine/static_metal", "floor", 1.2);
        printRatio ("engine/changing / floor", "engine/changing", "floor", 0.0);
        printRatio ("literal / engine/static", "literal", "engine/static", 0.0);
        printRatio ("literal/changing / engine/changing", "literal/changing", "engine/changing", 0.0);
        printRatio ("processBlock/float / engine", "processBlock/float", "engine/static", 1.1);
        printRatio ("processBlock/double / engine", "processBlock/double", "engine/static", 1.1);
    }

private:
    void printRatio (const char* label, const std::string& numerator, const std::string& denominator,
                     double goal) const
    {
        const auto n = nsPerPair.find (numerator), d = nsPerPair.find (denominator);
        if (n == nsPerPair.end() || d == nsPerPair.end())
            return;

        const double ratio = n->second / d->second;
        if (goal > 0.0)
            std::printf ("  %-30s %6.3f  (goal <= %.1f: %s)\n", label, ratio, goal,
                         ratio <= goal ? "met" : "NOT met");
        else
            std::printf ("  %-30s %6.3f\n", label, ratio);
    }

    std::map<std::string, double> nsPerPair;
    std::set<std::string> fastest;
};
} // namespace

int main (int argc, char** argv)
{
    // The processors' update checks may only reach the loopback address, never through a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv (name);
    setenv ("no_proxy", "*", 1);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    bench::registerEngineBenchmarks();
    bench::registerProcessorBenchmarks();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
