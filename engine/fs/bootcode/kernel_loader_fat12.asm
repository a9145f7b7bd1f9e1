; FAT12 boot sector that loads KERNEL.SYS from the root directory and starts it the way a FreeDOS
; kernel expects to be started:
;   - the whole file is loaded contiguously from linear 00600h on and entered at 0060h:0000h;
;   - BL (and DL as well) = BIOS unit the volume was booted from;
;   - SS:BP points to the boot sector in memory, whose BPB tells the kernel about the volume.
; A kernel is larger than the room below 0:7C00h, so the sector first moves itself to
; 1FE0h:7C00h (linear 27A00h), with its stack just below; a kernel up to linear 27400h fits.
;
; Only the jump, the OEM name and bytes 38 to 511 are copied into a volume, except the serial
; number (39-42) and the label (43-53): the BPB and those stay the volume's own. Sectors are
; assumed to be 512 bytes (as on every FAT12 volume this program makes) and are read one at a
; time with INT 13h function 02h, so no read crosses a 64 KiB boundary.

        cpu 386
        bits 16
        org 0x7C00

RELOC_SEG       equ 0x1FE0
KERNEL_SEG      equ 0x0060
KERNEL_END_SEG  equ 0x2740              ; first paragraph the kernel must not reach (stack above)
BUFFER          equ 0x8000              ; in RELOC_SEG: directory sectors, then the FAT
MAX_FAT_SECTORS equ 16                  ; 12 sectors cover the largest FAT12 volume
ATTEMPTS        equ 3

; BPB fields of the volume, addressed through BP = 7C00h.
bpb_sec_per_clus equ 13
bpb_reserved    equ 14
bpb_fats        equ 16
bpb_root_ents   equ 17
bpb_fat_size    equ 22
bpb_sec_per_trk equ 24
bpb_heads       equ 26
bpb_hidden      equ 28
bpb_drive       equ 36

; Scratch cells behind the sector (in RELOC_SEG).
data_start      equ 0x7E00              ; dword: first sector of cluster 2, relative to the volume

        jmp short start
        nop
        db "DVWIN   "
        times 38 - ($ - $$) db 0        ; BPB of the volume
        db 0x29                         ; extended boot signature
        dd 0                            ; serial number: the volume's
        db "NO NAME    "                ; label: the volume's
        db "FAT12   "

start:
        cli
        cld
        xor ax, ax
        mov ds, ax
        mov si, 0x7C00
        mov ax, RELOC_SEG
        mov es, ax
        mov di, si
        mov cx, 256
        rep movsw
        mov ss, ax
        mov sp, 0x7C00
        mov ds, ax
        jmp RELOC_SEG:relocated

relocated:
        sti
        mov bp, 0x7C00
        mov [bp + bpb_drive], dl        ; the kernel finds the unit in the BPB too

        ; root directory = reserved + FATs x FAT size; data = root + its sectors
        mov al, [bp + bpb_fats]
        cbw
        mul word [bp + bpb_fat_size]
        add ax, [bp + bpb_reserved]
        movzx eax, ax
        mov cx, [bp + bpb_root_ents]
        add cx, 15
        shr cx, 4
        movzx edx, cx
        add edx, eax
        mov [data_start], edx

        mov bx, BUFFER                  ; ES = DS = RELOC_SEG
.next_dir_sector:
        test cx, cx
        jz no_kernel
        call read_sector
        mov di, bx
.next_entry:
        cmp byte [di], 0                ; end of directory
        je no_kernel
        test byte [di + 11], 0x18       ; no directory, no label
        jnz .skip
        pusha
        mov si, kernel_name
        mov cx, 11
        repe cmpsb
        popa
        je found
.skip:
        add di, 32
        cmp di, BUFFER + 512
        jb .next_entry
        inc eax
        dec cx
        jmp short .next_dir_sector

found:
        mov si, [di + 26]               ; first cluster
        movzx eax, word [bp + bpb_reserved]
        mov cx, [bp + bpb_fat_size]
        cmp cx, MAX_FAT_SECTORS
        jbe .read_fat
        mov cx, MAX_FAT_SECTORS
.read_fat:
        call read_sector
        inc eax
        add bh, 2                       ; BX += 512
        loop .read_fat

        push word KERNEL_SEG
        pop es
        xor bx, bx
.next_cluster:                          ; SI = cluster, ES:0 = where it goes
        lea ax, [si - 2]
        cmp ax, 0xFF0 - 2               ; clusters 2 to FEFh hold data
        jae load_error
        movzx eax, ax
        movzx ecx, byte [bp + bpb_sec_per_clus]
        mul ecx
        add eax, [data_start]
.next_sector:
        mov dx, es
        cmp dx, KERNEL_END_SEG - 512 / 16
        ja load_error                   ; too large, or a chain that loops
        call read_sector
        inc eax
        add dx, 512 / 16
        mov es, dx
        loop .next_sector

        mov di, si                      ; FAT12 entry at cluster x 1.5
        shr di, 1
        add di, si
        mov ax, [BUFFER + di]
        test si, 1
        jz .even
        shr ax, 4
.even:
        and ah, 0x0F
        mov si, ax
        cmp si, 0xFF8
        jb .next_cluster

        mov bl, [bp + bpb_drive]
        mov dl, bl
        jmp KERNEL_SEG:0

; Reads sector EAX of the volume to ES:BX (CHS from the BPB geometry); all registers kept.
read_sector:
        pushad
        add eax, [bp + bpb_hidden]
        xor edx, edx
        movzx ecx, word [bp + bpb_sec_per_trk]
        div ecx
        inc dx
        mov cl, dl                      ; sector
        xor edx, edx
        movzx esi, word [bp + bpb_heads]
        div esi
        mov dh, dl                      ; head
        mov ch, al                      ; cylinder bits 0-7
        shl ah, 6
        or cl, ah                       ; cylinder bits 8-9
        mov dl, [bp + bpb_drive]
        mov di, ATTEMPTS
.attempt:
        mov ax, 0x0201
        int 0x13
        jnc .done
        xor ah, ah
        int 0x13
        dec di
        jnz .attempt
        jmp short load_error
.done:
        popad
        ret

no_kernel:
        mov si, msg_no_kernel
        jmp short fatal
load_error:
        mov si, msg_load_error
%include "boot_failure.inc"

kernel_name     db "KERNEL  SYS"
msg_no_kernel   db 13, 10, "KERNEL.SYS fehlt.", 13, 10, 0
msg_load_error  db 13, 10, "Fehler beim Laden von KERNEL.SYS.", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0xAA55
