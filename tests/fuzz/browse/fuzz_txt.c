/* TXT records of the Dante services as a peer may send them. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <dante/db_txt.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* an exact-size copy so that any read past the record is caught */
    uint8_t *txt = malloc(size ? size : 1);
    if (!txt)
        return 0;
    memcpy(txt, data, size);
    db_routing_txt_t routing;
    db_conmon_txt_t conmon;
    db_txt_parse_routing(&routing, txt, size);
    db_txt_parse_conmon(&conmon, txt, size);
    dante_id64_process_t idp;
    db_version_t vmin, vcur;
    parse_via_txt_record(NULL, "fuzz", txt, (uint16_t)(size > 0xFFFF ? 0xFFFF : size), &idp, &vmin,
                         &vcur);
    db_txt_iterator_t it;
    db_txt_entry_t entry;
    db_txt_iterator_init(&it, txt, size);
    while (db_txt_next(&it, &entry) > 0)
        ;
    free(txt);
    return 0;
}
