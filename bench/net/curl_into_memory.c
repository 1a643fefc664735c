/* A reference for the fetch benchmark: what a C program typically writes to
 * hold a download in memory with libcurl. The write callback appends into a
 * buffer that realloc grows to twice its size whenever it is full. */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct buffer {
    char* data;
    size_t size;
    size_t room;
};

static size_t receive(char* bytes, size_t one, size_t count, void* user) {
    struct buffer* b = user;
    const size_t n = one * count;
    if (b->size + n > b->room) {
        size_t room = b->room ? b->room : 16384;
        while (room < b->size + n) {
            room *= 2;
        }
        char* grown = realloc(b->data, room);
        if (grown == NULL) {
            return 0;
        }
        b->data = grown;
        b->room = room;
    }
    memcpy(b->data + b->size, bytes, n);
    b->size += n;
    return n;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s URL EXPECTED_BYTES\n", argv[0]);
        return 2;
    }
    struct buffer body = {NULL, 0, 0};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const unsigned long long expected = strtoull(argv[2], NULL, 10);
    const int ok = result == CURLE_OK && body.size == expected;
    if (!ok) {
        fprintf(stderr, "got %zu bytes, expected %llu\n", body.size, expected);
    }
    free(body.data);
    return ok ? 0 : 1;
}
