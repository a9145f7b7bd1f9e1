; Reserved sector 2 of a FAT32 volume that carries no operating system. The boot sector of
; no_system.asm does all its work itself, so this sector holds nothing but the signature that
; other systems check on it.

        times 510 db 0
        dw 0xAA55
