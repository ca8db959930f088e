/*
 * Runs the velmo-json executable, whose path comes from VELMO_JSON_TOOL, as a shell command for
 * each table case. It compares the command's standard output and exit status with the case.
 * runTool writes the input to a temporary file per process and redirects that file into standard
 * input. It discards standard error, collects the output through a pipe, and then removes the
 * file.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Standard output of one run, byte for byte, together with its exit status.
struct ToolRun {
    std::string output;
    int exitCode;
};

// Runs velmo-json with arguments on input given as a file.
ToolRun runTool(const std::string& arguments, const std::string& input) {
    // The name carries the process id, so separate test processes never share a file. Every call
    // in one process reuses the same path, so calls must not overlap.
    auto path = std::filesystem::temp_directory_path() /
                ("velmo-json-test-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command reads the file.
    std::ofstream(path, std::ios::binary) << input;
    // Arguments are pasted into the command unquoted, so "--any -" reaches the tool as two
    // arguments. Discarding standard error keeps diagnostics out of the compared output.
    std::string command =
        std::string(VELMO_JSON_TOOL) + " " + arguments + " < " + path.string() + " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256];
    size_t read;
    // Appends exactly the count read from each chunk, so zero bytes in the output are kept.
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, read);
    }
    // pclose waits for the shell and returns its wait status, and WEXITSTATUS takes the exit code
    // from it. In the cases below, 0 is success, 1 an error printed on output, and 2 a usage or
    // file problem with no output.
    run.exitCode = WEXITSTATUS(pclose(pipe));
    std::filesystem::remove(path);
    return run;
}

TEST(VelmoJsonToolTest, PrintsSortedOutputErrorsAndExitCodes) {
    // Expected output includes the trailing newline. The first case shows keys printed in sorted
    // order and '/' written as '\/'. The --any cases accept a top-level value other than an
    // object.
    static const struct {
        const char* arguments;
        const char* input;
        const char* output;
        int exitCode;
    } cases[] = {
        {.arguments = "-",
         .input = R"({"b":[1,true,null],"a":"x/y","c":{"z":1,"y":2}})",
         .output = "{\"a\":\"x\\/y\",\"b\":[1,true,null],\"c\":{\"y\":2,\"z\":1}}\n",
         .exitCode = 0},
        {.arguments = "-",
         .input = " {}",
         .output = "error CJSONScannerErrorDomain -1: Could not scan dictionary. Dictionary that "
                   "does not start with '{' character.\n",
         .exitCode = 1},
        {.arguments = "-",
         .input = "",
         .output = "error CJSONDeserializerErrorDomain -1: \n",
         .exitCode = 1},
        {.arguments = "--any -", .input = " [2.5]", .output = "[2.5]\n", .exitCode = 0},
        {.arguments = "--any -", .input = "tru", .output = "null\n", .exitCode = 0},
        {.arguments = "--any -",
         .input = "'a'",
         .output = "error CJSONScannerErrorDomain -11: Could not scan string constant. String not "
                   "started by a '\"' character.\n",
         .exitCode = 1},
        {.arguments = "", .input = "{}", .output = "", .exitCode = 2},
        {.arguments = "--bad -", .input = "{}", .output = "", .exitCode = 2},
        {.arguments = "- extra", .input = "{}", .output = "", .exitCode = 2},
        {.arguments = "/nonexistent/file.json", .input = "", .output = "", .exitCode = 2},
    };
    // SCOPED_TRACE labels each failure with the case's arguments and input, since all cases share
    // one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + c.input);
        ToolRun run = runTool(c.arguments, c.input);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

}  // namespace
