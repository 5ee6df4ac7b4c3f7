// Every deliverable's bundle description checked by lv2_validate against the installed LV2
// specifications. One kind of error stays, and only on parameters: JUCE describes each
// parameter with properties the specifications give to ports (pg:group, lv2:portProperty).
// Hosts read them all the same: the groups a parameter is shown in, and whether it is a
// dropdown (lv2:enumeration) or a switch (lv2:toggled), so they are kept.
#include "tests/conformance/ConformanceRows.h"
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace
{
struct Finding
{
    juce::String message;
    juce::StringArray statement;   // subject, predicate, object
};

std::vector<Finding> errorsIn (const juce::String& report)
{
    std::vector<Finding> findings;
    juce::StringArray lines;
    lines.addLines (report);
    for (const auto& line : lines)
    {
        if (line.startsWith ("error: "))
            findings.push_back ({ line.fromFirstOccurrenceOf ("error: ", false, false).trim(), {} });
        else if (! findings.empty() && line.startsWithChar (' ') && line.trim().isNotEmpty())
            findings.back().statement.add (line.trim());   // the statement the error is about
    }
    return findings;
}

// JUCE's way of describing a parameter, which hosts read (see above).
bool isParameterDescribedAsPort (const Finding& f, const juce::String& pluginUri)
{
    return f.message == "Subject not in domain <http://lv2plug.in/ns/lv2core#Port>" && f.statement.size() == 3
        && f.statement[0].startsWith (pluginUri + ":")
        && (f.statement[1] == "http://lv2plug.in/ns/ext/port-groups#group"
            || f.statement[1] == "http://lv2plug.in/ns/lv2core#portProperty");
}

class Lv2Validate : public ::testing::TestWithParam<size_t> {};

TEST_P (Lv2Validate, FindsNoErrorBeyondJucesParameterProperties)
{
    const auto& row = vh::conformance::rows()[GetParam()];
    const auto tool = juce::File ("/usr/bin/lv2_validate");
    if (! tool.existsAsFile() || ! juce::File ("/usr/bin/sord_validate").existsAsFile())
        GTEST_SKIP() << "lv2_validate and sord_validate (Debian's lv2-dev and sordi) are not installed";

    // The tool passes its file names on unquoted: copies in a folder without spaces.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    juce::StringArray args { tool.getFullPathName() };
    for (const auto& ttl : juce::File (row.lv2Bundle).findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto copy = folder.getFile().getChildFile (ttl.getFileName());
        ASSERT_TRUE (ttl.copyFileTo (copy));
        args.add (copy.getFullPathName());
    }
    ASSERT_GE (args.size(), 4) << "manifest, presets, plug-in and UI descriptions";

    juce::ChildProcess validate;
    ASSERT_TRUE (validate.start (args));
    const auto report = validate.readAllProcessOutput();
    folder.getFile().deleteRecursively();
    ASSERT_TRUE (report.contains ("Found ")) << report;

    int kept = 0;
    for (const auto& f : errorsIn (report))
    {
        if (isParameterDescribedAsPort (f, row.lv2Uri))
            ++kept;
        else
            ADD_FAILURE() << row.target << ": " << f.message << "\n    " << f.statement.joinIntoString ("\n    ");
    }
    RecordProperty ("jucesParameterProperties", kept);
}

INSTANTIATE_TEST_SUITE_P (Rows, Lv2Validate, ::testing::Range ((size_t) 0, vh::conformance::rows().size()),
                          [] (const auto& info) { return vh::conformance::rowLabel (info.param); });
} // namespace
