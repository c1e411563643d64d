#pragma once

#include <string>

// A self-signed certificate for 127.0.0.1 (and localhost) and its private
// key, both PEM, made with the openssl program. False when openssl failed.
[[nodiscard]] bool MakeTestCertificate(const std::string& certificatePath, const std::string& keyPath);
