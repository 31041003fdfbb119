#pragma once
// Share links for benchmark data: three kinds in turn, each server of each subscription distinct.

#include <string>

namespace zelvan::bench {

inline std::string sampleLink(int sub, int i) {
    const std::string n = std::to_string(sub) + "-" + std::to_string(i);
    switch (i % 3) {
        case 0:
            return "vless://5f0c3b1e-8d2a-4c1b-9f4e-2a7d6c8b9e0f@nl" + n +
                   ".example.invalid:443?type=tcp&security=reality&pbk=AbCdEfGhIjKlMnOp&sid=0123&"
                   "sni=www.example.org&fp=chrome&flow=xtls-rprx-vision#Amsterdam%20" +
                   n;
        case 1:
            return "trojan://secret-" + n + "@de" + n +
                   ".example.invalid:443?type=ws&path=%2Fws&security=tls#Frankfurt%20" + n;
        default:
            return "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@fi" + n + ".example.invalid:8388#Helsinki%20" +
                   n;
    }
}

}  // namespace zelvan::bench
