#pragma once
#include <filesystem>

// The per-user data folder that holds config.json and cache.json: the roaming application-data
// folder joined with "Kestrow", or "Kestrow" under the current folder when that is unknown.
// It is not created here.
std::filesystem::path data_dir();
