#include "run/report_runs.h"

#include "common/run_files.h"
#include "generation/report_generator.h"
#include "output/report_exporter.h"
#include "run/front_end.h"

namespace {

// Whatever the run's scratch list still holds when the report is made, or when the run failed
// (the parser's pictures of a failed export among them), is of no use to anyone any more.
struct discard_run_files {
    ~discard_run_files() { run_files::discard(); }
};

} // namespace

void run_report(IProfile* profile)
{
    {
        discard_run_files discard;
        {
            report_generator_t generator;
            generator.run(nullptr, profile);
        }
        report_exporter_t exporter;
        exporter.export_report(nullptr, profile);
    }
    front_end().offer_report(profile);
}
