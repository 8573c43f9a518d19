#pragma once

// Reads a "gpu-events.csv" a view wrote: its header line and its rows, each split at commas.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plenix::testing {

struct GpuEvents {
    std::string header;
    std::vector<std::vector<std::string>> rows;

    // Rows of the render stream (1) of kind 2: the view's draws.
    int draws() const
    {
        int count = 0;
        for (const auto& row : rows)
            count += row.size() == 13 && row[0] == "1" && row[11] == "2";
        return count;
    }
};

inline GpuEvents readGpuEvents(const std::filesystem::path& file)
{
    GpuEvents events;
    std::ifstream in(file);
    std::getline(in, events.header);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> columns;
        std::stringstream row(line);
        for (std::string column; std::getline(row, column, ',');)
            columns.push_back(column);
        events.rows.push_back(std::move(columns));
    }
    return events;
}

} // namespace plenix::testing
