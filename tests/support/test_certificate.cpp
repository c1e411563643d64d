#include "support/test_certificate.h"

#include <cstdlib>

bool MakeTestCertificate(const std::string& certificatePath, const std::string& keyPath)
{
    // An EC key: RSA key generation takes seconds on a busy machine.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                                " -keyout '" + keyPath + "' -out '" + certificatePath + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
